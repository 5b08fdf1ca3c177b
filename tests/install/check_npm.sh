#!/bin/sh
# The browser tests' npm packages are installed only when node_modules does
# not hold what the lock file names, and then from npm's cache first: each
# case lays out a small lock file and an installed tree, runs npm_install
# (scripts/lib/npm.sh) against a fake npm that records what it is asked,
# and checks whether npm ran, and how.
#   check_npm.sh <source dir>
set -u
. "$(dirname "$0")/common.sh"

source_dir=$1
need node bash
make_scratch

fakes=$scratch/bin
mkdir -p "$fakes"
# The fake npm: records its arguments; `npm ci --offline` fails when the
# case says the cache lacks the packages.
cat >"$fakes/npm" <<'FAKE'
#!/bin/sh
echo "npm $*" >>"$NPM_LOG"
case " $* " in *' --offline '*) [ "$NPM_CACHE" = full ] || exit 1 ;; esac
exit 0
FAKE
chmod +x "$fakes/npm"

lock='{"name":"t","lockfileVersion":3,"packages":{
  "":{"name":"t"},
  "node_modules/a":{"version":"1.0.0","integrity":"sha512-a"},
  "node_modules/b":{"version":"2.0.0","integrity":"sha512-b"},
  "node_modules/c":{"version":"3.0.0","integrity":"sha512-c","optional":true}}}'
installed_a='"node_modules/a":{"version":"1.0.0","integrity":"sha512-a"}'
installed_b='"node_modules/b":{"version":"2.0.0","integrity":"sha512-b"}'

# One case: <name> <packages npm recorded, as JSON members> <folders present>
#           <npm's cache: full|empty> <what npm is asked, ";"-separated>
run_case() {
    name=$1 record=$2 folders=$3 cache=$4 want=$5
    dir=$scratch/$name
    mkdir -p "$dir"
    printf '%s\n' "$lock" >"$dir/package-lock.json"
    if [ "$record" != none ]; then
        mkdir -p "$dir/node_modules"
        printf '{"name":"t","lockfileVersion":3,"packages":{%s}}\n' "$record" \
            >"$dir/node_modules/.package-lock.json"
    fi
    for folder in $folders; do
        mkdir -p "$dir/node_modules/$folder"
        echo '{}' >"$dir/node_modules/$folder/package.json"
    done
    : >"$dir/log"
    PATH="$fakes:$PATH" NPM_LOG="$dir/log" NPM_CACHE=$cache \
        bash -c '. "$1"; npm_install test "$2"' sh "$source_dir/scripts/lib/npm.sh" "$dir" \
        >"$dir/out" 2>&1 || fail "$name: npm_install failed: $(cat "$dir/out")"
    got=$(tr '\n' ';' <"$dir/log")
    [ "$got" = "$want" ] || fail "$name: npm was asked '$got', not '$want': $(cat "$dir/out")"
}

offline='npm ci --offline --no-audit --no-fund --loglevel=error;'
online='npm ci --no-audit --no-fund --loglevel=error;'
#        name              recorded by npm                       folders  cache  npm is asked
run_case matching          "$installed_a,$installed_b"           "a b"    full   ''
run_case nothing_installed none                                  ""       full   "$offline"
run_case other_version     "$installed_a,${installed_b%%2.0.0*}2.0.1\",\"integrity\":\"sha512-b\"}" \
                                                                 "a b"    full   "$offline"
run_case folder_removed    "$installed_a,$installed_b"           "a"      full   "$offline"
run_case one_too_many      "$installed_a,$installed_b,\"node_modules/d\":{\"version\":\"1.0.0\"}" \
                                                                 "a b d"  full   "$offline"
run_case one_missing       "$installed_a"                        "a"      full   "$offline"
run_case cache_lacks_them  none                                  ""       empty  "$offline$online"

# The scripts that need the packages use it, and run npm ci nowhere else.
for script in scripts/test-web scripts/bench-web; do
    grep -q '^npm_install ' "$source_dir/$script" || fail "$script does not use npm_install"
    grep -n 'npm ci' "$source_dir/$script" && fail "$script runs npm ci itself"
done
echo "npm packages: installed only when node_modules does not match the lock file"
