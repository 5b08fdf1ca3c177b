# The npm packages of a lock file, installed only when they are not there
# already. Sourced by scripts/test-web and scripts/bench-web (and so run by
# scripts/test-all), so that a machine that has them needs no network.
#
#   npm_install NAME DIR   makes DIR/node_modules hold what
#                          DIR/package-lock.json names; NAME prefixes the
#                          messages
#
# node_modules matches the lock file when npm's own record of what it
# installed (node_modules/.package-lock.json) names every package of the
# lock file at its version and integrity, and nothing else, and each of them
# is there. Then nothing is run. Otherwise `npm ci` installs them, from npm's
# cache alone first (--offline: no network), and from the registry only
# when the cache lacks some.

# Whether DIR/node_modules holds exactly the packages of DIR/package-lock.json.
npm_installed_matches() {
    local dir=$1
    [ -f "$dir/node_modules/.package-lock.json" ] || return 1
    (cd "$dir" && node --input-type=commonjs -e '
        const fs = require("fs");
        const wanted = JSON.parse(fs.readFileSync("package-lock.json", "utf8")).packages || {};
        const have = JSON.parse(
            fs.readFileSync("node_modules/.package-lock.json", "utf8")).packages || {};
        let same = true;
        for (const [path, p] of Object.entries(wanted)) {
            if (path === "") continue;
            const h = have[path];
            // Optional packages for other systems are left out by npm.
            if (!h) { if (!p.optional) same = false; continue; }
            if (h.version !== p.version || h.integrity !== p.integrity ||
                !fs.existsSync(path + "/package.json")) same = false;
        }
        for (const path of Object.keys(have)) if (!(path in wanted)) same = false;
        process.exit(same ? 0 : 1);
    ' 2>/dev/null)
}

npm_install() {
    local name=$1 dir=$2
    npm_installed_matches "$dir" && return 0
    echo "$name: installing the npm packages of $dir/package-lock.json" >&2
    if (cd "$dir" && npm ci --offline --no-audit --no-fund --loglevel=error) >/dev/null 2>&1; then
        return 0
    fi
    echo "$name: npm's cache lacks some of them: fetching them from the registry" >&2
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error) >&2
}
