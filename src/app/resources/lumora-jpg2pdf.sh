#!/bin/sh
# Starts the program from its own folder, where it finds data/ and skin/.
here=$(dirname "$(readlink -f "$0")")
exec "$here/../lib/lumora-jpg2pdf/lumora-jpg2pdf" "$@"
