# Sourced by the benchmark scripts: ImageMagick with a relaxed policy.
#
# ImageMagick refuses to write PDF under Debian's policy and caps its memory
# below what many large pictures need. A relaxed policy for the benchmark
# only: bound over the system file inside a private mount namespace when we
# may (ImageMagick 6 reads /etc's policy after any other, so its "none" for
# PDF would win), else through MAGICK_CONFIGURE_PATH. /etc is never changed.
#
# MakeMagickWrapper WORK IM MEMORY MAP: writes WORK/magick/convert.sh, which
# runs IM under that policy, and sets `magick` to its path.
MakeMagickWrapper() {
    local work=$1 im=$2 memory=$3 map=$4
    mkdir -p "$work/magick"
    cat > "$work/magick/policy.xml" <<EOF
<policymap>
  <policy domain="coder" rights="read|write" pattern="PDF" />
  <policy domain="resource" name="memory" value="$memory"/>
  <policy domain="resource" name="map" value="$map"/>
  <policy domain="resource" name="area" value="1GP"/>
  <policy domain="resource" name="disk" value="16GiB"/>
</policymap>
EOF
    local system_policy
    system_policy=$(ls /etc/ImageMagick-6/policy.xml 2>/dev/null || true)
    magick=$work/magick/convert.sh
    if [ -n "$system_policy" ] && unshare -m true 2>/dev/null; then
        printf '%s\n' '#!/bin/sh' \
            "exec unshare -m sh -c 'mount --bind \"\$0\" \"\$1\" && shift 1 && exec \"\$@\"' \\" \
            "    '$work/magick/policy.xml' '$system_policy' '$im' \"\$@\"" > "$magick"
    else
        printf '%s\n' '#!/bin/sh' \
            "MAGICK_CONFIGURE_PATH='$work/magick' exec '$im' \"\$@\"" > "$magick"
    fi
    chmod +x "$magick"
}
