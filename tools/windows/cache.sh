# Sourced by the Windows library builds: each is built once per machine into a cache folder
# outside the repository, and later calls return at once.
CACHE=${QUILLORA_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quillora}

# Sets PREFIX and STAMP for the build in the cache folder $1 and takes the lock of the library
# named $2.
# When it is built already, prints PREFIX and ends the script. One build at a time: a second
# call waits for the first and then uses its result, rather than deleting the build folder
# under it.
use_cache_or_lock() {
    PREFIX=$CACHE/$1
    STAMP=$PREFIX/.complete
    if [ -f "$STAMP" ]; then
        echo "$PREFIX"
        exit 0
    fi
    mkdir -p "$CACHE"
    exec 9>"$CACHE/.build-${2,,}.lock"
    if ! flock -n 9; then
        echo "Another $2 build is running; waiting for it" >&2
        flock 9
    fi
    if [ -f "$STAMP" ]; then
        echo "$PREFIX"
        exit 0
    fi
}
