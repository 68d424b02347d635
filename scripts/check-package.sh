#!/usr/bin/env bash
# check-package.sh <package.deb> <chroot-folder>: installs the package in a
# clean Debian 12 chroot (made with mmdebstrap when the folder does not exist
# yet, from Debian's own packages and without any -dev package), starts both
# programs there, converts pictures, and removes the package again, checking
# that none of its files stay. Needs root and Debian's package mirror.
set -euo pipefail
deb=$(readlink -f "$1")
root=$2
here=$(cd "$(dirname "$0")/.." && pwd)
name=$(dpkg-deb -f "$deb" Package)

if ! command -v mmdebstrap >/dev/null; then
    apt-get install -y -q --no-install-recommends mmdebstrap
fi
if [ ! -d "$root" ]; then
    mmdebstrap --variant=minbase bookworm "$root" \
        "deb http://deb.debian.org/debian bookworm main" \
        "deb http://deb.debian.org/debian bookworm-updates main" \
        "deb http://deb.debian.org/debian-security bookworm-security main"
fi
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

mount -t proc proc "$root/proc"
trap 'umount "$root/proc"' EXIT

echo "== -dev packages in the chroot before the install:"
in_root dpkg-query -W -f='${Package}\n' | grep -e '-dev$' || echo "(none)"

work=/root/check
rm -rf "${root:?}$work"
mkdir -p "$root$work/pics"
cp "$deb" "$root$work/"
cp "$here/tests/data/corpus/libjpeg-turbo/testorig.jpg" \
    "$here/tests/data/corpus/libjpeg-turbo/monkey16.png" \
    "$here/tests/data/corpus/libjpeg-turbo/shira_bird8.bmp" "$root$work/pics/"
# The photograph again as HEIC, AVIF and JPEG XL, made with the encoders
# install-deps.sh installs, when they are there.
photo=$root$work/pics/testorig.jpg
if command -v heif-enc >/dev/null; then
    heif-enc -q 60 -o "$root$work/pics/testorig.heic" "$photo" >/dev/null
    heif-enc -A -q 60 -o "$root$work/pics/testorig.avif" "$photo" >/dev/null
fi
if command -v cjxl >/dev/null; then
    cjxl "$photo" "$root$work/pics/testorig.jxl" >/dev/null 2>&1
fi
ls "$root$work/pics"

in_root apt-get update -q
# Only for this check: a display server, a screenshot tool, man and bash's
# completion. What is installed after them is the state to come back to.
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    xvfb xauth x11-apps man-db bash-completion
in_root dpkg-query -W -f='${Package} ${Version}\n' > "$root$work/before.txt"

echo "== apt-get install ./$(basename "$deb")"
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$work/$(basename "$deb")"
echo "== -dev packages after the install:"
in_root dpkg-query -W -f='${Package}\n' | grep -e '-dev$' || echo "(none)"

echo "== lumora2pdf --version; --help (first lines)"
in_root lumora2pdf --version
in_root lumora2pdf --help | head -5
echo "== the program folder (codec plug-ins beside the programs)"
in_root ls /usr/lib/lumora-jpg2pdf
echo "== libraries a one-JPEG run opens (no codec plug-in, no HEIC/AVIF/JPEG XL stack)"
in_root env LD_DEBUG=files lumora2pdf -q -o "$work/one.pdf" "$work/pics/testorig.jpg" 2>&1 |
    sed -n 's/.*file=\([^ ]*\).*/\1/p' | sort -u | tr '\n' ' '
echo
echo "== lumora2pdf -o album.pdf pics (HEIC, AVIF and JPEG XL through their plug-ins)"
status=0
in_root lumora2pdf -o "$work/album.pdf" "$work/pics" || status=$?
echo "exit status $status"
echo "== man lumora2pdf (first lines)"
in_root man -P cat lumora2pdf 2>&1 | head -12
echo "== bash completion of --comp<TAB>, --if-exists <TAB> and --page-size t<TAB>"
in_root bash -c 'source /usr/share/bash-completion/bash_completion
    _completion_loader lumora2pdf
    for line in "lumora2pdf --comp" "lumora2pdf --if-exists " "lumora2pdf --page-size t"; do
        COMP_LINE=$line COMP_POINT=${#line}; read -ra COMP_WORDS <<<"$line"
        [[ $line == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        _lumora2pdf lumora2pdf "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
        echo "$line -> ${COMPREPLY[*]}"
    done'
echo "== the window under Xvfb"
in_root bash -c "xvfb-run -a -s '-screen 0 1024x768x24' bash -c '
    lumora-jpg2pdf $work/pics/testorig.jpg & pid=\$!
    sleep 8
    xwd -root -silent > $work/window.xwd
    kill \$pid; wait \$pid; echo window exit status \$?'" || true

echo "== dpkg -L $name (files)"
in_root dpkg -L "$name" > "$root$work/files.txt"
wc -l < "$root$work/files.txt"
echo "== apt-get remove $name"
in_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q "$name"
left=0
while read -r f; do
    case $f in /. | /usr | /usr/bin | /usr/lib | /usr/share) continue ;; esac
    if [ -e "$root$f" ] && ! in_root dpkg -S "$f" >/dev/null 2>&1; then
        echo "left behind: $f"
        left=1
    fi
done < "$root$work/files.txt"
[ $left -eq 0 ] && echo "no file of $name left behind"
echo "== apt-get purge $name; apt-get autoremove --purge"
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q "$name"
in_root env DEBIAN_FRONTEND=noninteractive apt-get autoremove --purge -y -q
in_root dpkg-query -W -f='${Package} ${Version}\n' > "$root$work/after.txt"
if diff "$root$work/before.txt" "$root$work/after.txt"; then
    echo "the installed packages are again exactly those before the install"
else
    # apt keeps a package that one installed before depends on (as an
    # alternative) or recommends; name who holds each.
    for p in $(diff "$root$work/before.txt" "$root$work/after.txt" | sed -n 's/^> \([^ ]*\) .*/\1/p'); do
        echo "still installed: $p, held by:" $(in_root apt-cache rdepends --installed "$p" | tail -n +3)
    done
fi
cp "$root$work/album.pdf" "$root$work/window.xwd" "$(dirname "$deb")/" 2>/dev/null || true
[ $status -eq 0 ] || echo "the album run failed (exit status $status)"
[ $left -eq 0 ] && [ $status -eq 0 ]
