#!/usr/bin/env bash
# Builds the Debian package from the run command's build folder (no sanitizers), checks it
# with lintian as a distribution would (any error or warning fails; an override needs its
# reason written beside it in packaging/lintian-overrides), unpacks it into a scratch root and
# checks it as a desktop would see it: the desktop entry validates and starts the installed
# program, the file type reads, the icons are there, and the installed program starts
# offscreen on a sample database named on its command line, then ends after its first paint.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target Ledgerline ledgerline-db ledgerline_icons ledgerline_docs
rm -f build/ledgerline_*.deb
(cd build && cpack -G DEB >/dev/null)
deb=$(ls build/ledgerline_*.deb)
echo "package: $deb"

depends=$(dpkg-deb --field "$deb" Depends)
echo "depends: $depends"
for needed in "libsqlcipher1 (>= 4.6)" libqt6widgets6 libqt6svg6 libchm libxlsxwriter libpq5 qt6-qpa-plugins; do
    grep -q "$needed" <<<"$depends" || { echo "check-package: $needed missing from Depends" >&2; exit 1; }
done

# The checks a distribution runs on every package, with its own tags' reasons shown.
lintian --fail-on error,warning --info "$deb"
echo "check-package: lintian finds no error and no warning"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root="$scratch/root"
dpkg-deb -x "$deb" "$root"

for file in usr/bin/ledgerline usr/bin/ledgerline-db usr/lib/ledgerline/Ledgerline usr/lib/ledgerline/ledgerline-db \
    etc/ledgerline/ledgerline-defaults.ini usr/share/ledgerline/Ledgerline.chm usr/share/ledgerline/TIPOFDAY.TXT \
    usr/share/doc/ledgerline/copyright usr/share/doc/ledgerline/changelog.gz \
    usr/share/man/man1/ledgerline.1.gz usr/share/man/man1/ledgerline-db.1.gz usr/share/metainfo/ledgerline.metainfo.xml \
    usr/share/applications/ledgerline.desktop usr/share/mime/packages/ledgerline.xml \
    usr/share/icons/hicolor/scalable/apps/ledgerline.svg usr/share/icons/hicolor/48x48/apps/ledgerline.png \
    usr/share/icons/hicolor/256x256/apps/ledgerline.png; do
    [ -e "$root/$file" ] || { echo "check-package: $file not installed" >&2; exit 1; }
done

# The defaults file is a conffile: an administrator's workgroup key survives an upgrade.
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -qx /etc/ledgerline/ledgerline-defaults.ini \
    || { echo "check-package: the defaults file is not a conffile" >&2; exit 1; }
[ ! -e "$root/usr/lib/ledgerline/ledgerline-defaults.ini" ] \
    || { echo "check-package: a defaults file beside the programs would hide the one in /etc" >&2; exit 1; }

desktop-file-validate "$root/usr/share/applications/ledgerline.desktop"
grep -qx 'Exec=/usr/bin/ledgerline %f' "$root/usr/share/applications/ledgerline.desktop" \
    || { echo "check-package: the desktop entry does not start /usr/bin/ledgerline" >&2; exit 1; }
# The file type compiles into a MIME database, and a database file by its name reads as ours.
mkdir -p "$scratch/data/mime/packages"
cp "$root/usr/share/mime/packages/ledgerline.xml" "$scratch/data/mime/packages/"
XDG_DATA_DIRS="$scratch/data" update-mime-database "$scratch/data/mime"
grep -q '^application/x-ledgerline-database$' "$scratch/data/mime/types"

# The installed program, with a settings folder of its own, on a sample database. It finds
# its defaults file under /etc: the unpacked one is laid over the system's in a mount
# namespace of the check's own, as installing would put it there.
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/config" XDG_DATA_HOME="$scratch/home/data"
mkdir -p "$HOME"
as_installed() {
    local namespace=(unshare --mount)
    [ "$(id -u)" -eq 0 ] || namespace=(unshare --map-root-user --mount)
    "${namespace[@]}" sh -c 'mount -t overlay overlay -o "lowerdir=$1/etc:/etc" /etc && shift && exec "$@"' \
        as-installed "$root" "$@"
}
as_installed "$root/usr/bin/ledgerline-db" create --sample "$scratch/Tallybook.mdb" >/dev/null
LEDGERLINE_EXIT_AFTER_FIRST_PAINT=1 QT_QPA_PLATFORM=offscreen as_installed timeout 120 \
    "$root/usr/bin/ledgerline" "$scratch/Tallybook.mdb"
# Named on the command line, the file became the chosen database, as File > Open Database does.
grep -rqF "$scratch/Tallybook.mdb" "$XDG_CONFIG_HOME" \
    || { echo "check-package: the database named on the command line was not taken" >&2; exit 1; }
echo "check-package: the package installs and its program starts"
