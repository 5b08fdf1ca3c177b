#!/bin/sh
# The console's includes run one way:
# - each file of the terminal back end (console/terminal/) includes, of that
#   back end, only its own header and files of lower layers, as the layer
#   diagram in console/README.md gives them (0 is the lowest); a file whose
#   name is not in the diagram belongs to the longest name there that its
#   name starts with, followed by '_' (os_linux.cpp is os's);
# - the model (console/model/, console/include/) and the game (src/) include
#   no back end's header.
#   check_includes.sh SOURCE_DIR
set -u
root=$1
console=$root/console
terminal=$console/terminal
faults=0

fault() {
    echo "check_includes: $*" >&2
    faults=$((faults + 1))
}

# The diagram: the lines "N  name name ..." of the first text block after
# the sentence that introduces it, as "name N" lines.
layers=$(awk '
    /includes only files of the layers below its own/ { seen = 1 }
    seen && /^```text/ { inside = 1; next }
    inside && /^```/ { exit }
    inside && $1 ~ /^[0-9]+$/ { for (i = 2; i <= NF; ++i) print $i, $1 }
' "$console/README.md")
if [ -z "$layers" ]; then
    echo "check_includes: no layer diagram in $console/README.md" >&2
    exit 1
fi

layer_of() {
    echo "$layers" | awk -v name="$1" '$1 == name { print $2; exit }'
}

# The diagram's name for a file's base name: itself, or the longest name of
# the diagram it starts with, followed by '_'.
module_of() {
    echo "$layers" | awk -v base="$1" '
        $1 == base { found = base; exit }
        index(base, $1 "_") == 1 && length($1) > length(best) { best = $1 }
        END { print (found != "" ? found : best) }'
}

# Every name of the diagram is a file of the back end.
for name in $(echo "$layers" | awk '{ print $1 }'); do
    [ -e "$terminal/$name.h" ] || [ -e "$terminal/$name.cpp" ] ||
        fault "console/README.md: the diagram names $name, which is no file of console/terminal/"
done

# The quoted includes of a file, one a line.
includes() {
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$1"
}

for file in "$terminal"/*.h "$terminal"/*.cpp; do
    base=$(basename "$file")
    base=${base%.*}
    module=$(module_of "$base")
    if [ -z "$module" ]; then
        fault "console/terminal/$(basename "$file") is not in the layer diagram (console/README.md)"
        continue
    fi
    own=$(layer_of "$module")
    for included in $(includes "$file"); do
        case $included in
            terminal/*.h) ;;
            *) continue ;;
        esac
        name=${included#terminal/}
        name=${name%.h}
        [ "$name" = "$module" ] && continue
        target=$(module_of "$name")
        theirs=${target:+$(layer_of "$target")}
        if [ -z "$theirs" ]; then
            fault "console/terminal/$(basename "$file") includes $included, which is not in the layer diagram"
        elif [ "$theirs" -ge "$own" ]; then
            fault "console/terminal/$(basename "$file") (layer $own) includes $included (layer $theirs)"
        fi
    done
done

# The back ends' headers, by the names they are included by: "terminal/x.h"
# and "web/x.h" from console/, "console/x.h" from a back end's include/.
backend_dirs=$(find "$console" -mindepth 1 -maxdepth 1 -type d ! -name include ! -name model)
is_backend_header() {
    for dir in $backend_dirs; do
        b=$(basename "$dir")
        case $1 in "$b"/*) return 0 ;; esac
        [ -e "$dir/include/$1" ] && return 0
    done
    return 1
}

for file in $(find "$console/model" "$console/include" "$root/src" -name '*.h' -o -name '*.cpp' | sort); do
    for included in $(includes "$file"); do
        if is_backend_header "$included"; then
            fault "${file#"$root"/} includes the back end's header $included"
        fi
    done
done

if [ "$faults" -ne 0 ]; then
    echo "check_includes: $faults includes against the one-way rule" >&2
    exit 1
fi
echo "check_includes: every include runs one way"
