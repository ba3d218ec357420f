# The installer package under Wine, sourced by scripts/lib/windows-programs.sh while the local
# services run. Uses from the caller: root, work, wine, karven, data_set, program (the
# package's programs with the services' install.ini), services_folder, services_ftp_root and
# run_windows, fail, winpath. Fails the run at the first check that does not hold.
#
#   - the signatures of the programs and of the package's MSI verify (build-win is
#     configured by scripts/test-windows with a throw-away certificate), and so does an MSI
#     signed with the same key kept on a PKCS#11 token (SoftHSM);
#   - msiexec /i ... /qn installs an MSI made with the services' install.ini into Program
#     Files; the installed tovo.exe --run delivers; with the program folder read-only (the
#     file system's immutable flag: the tests run as root, whom no access right stops),
#     tovo.ini and the work folder are in the user's own %LOCALAPPDATA%\tovo, --help names
#     it, and the run still delivers; the MSI makes no shared data folder and grants no
#     rights (no icacls action);
#   - tovo.com --run from cmd /c: the progress lines and the exit code arrive, a failure's
#     too;
#   - a newer MSI upgrades the installation (one product, the new version); an older one
#     is refused;
#   - the update of the installed program through an MSI that signed information names
#     (publish-update --msi): tovo.exe --update in the read-only folder says that an
#     administrator must install it and fetches nothing but the information; the window's
#     update downloads and checks the package and msiexec installs it;
#   - msiexec /x removes the program and leaves the user's data.
# Wine cuts exit codes to 8 bits: msiexec's 1603 arrives as 67.

installer_started=$SECONDS
msi_version=$(sed -n 's/^project(tovo VERSION \([0-9]*\.[0-9]*\.[0-9]*\).*/\1/p' CMakeLists.txt)
package_msi=build-win/tovo-$msi_version.msi
signing=build-win/test-signing

echo "== Windows installer: the signatures (throw-away certificate)"
[ -f "$package_msi" ] || fail "the package target made no $package_msi"
for signed in build-win/package/tovo.exe build-win/package/VrnMail.exe build-win/package/tovo.com \
    "$package_msi"; do
    osslsigncode verify -CAfile "$signing/ca.pem" -in "$signed" >"$work/verify.txt" 2>&1 ||
        { cat "$work/verify.txt" >&2; fail "the signature of $signed does not verify"; }
    echo "   $(basename "$signed"): signed by $(sed -n 's/^\s*Subject: //p' "$work/verify.txt" | head -n1), verified"
done
# A file changed after signing no longer verifies: the check is not blind.
cp "$package_msi" "$work/tampered.msi"
printf 'x' | dd of="$work/tampered.msi" bs=1 seek=$(( $(stat -c %s "$package_msi") / 2 )) conv=notrunc 2>/dev/null
if osslsigncode verify -CAfile "$signing/ca.pem" -in "$work/tampered.msi" >/dev/null 2>&1; then
    fail "a changed MSI still verifies"
fi
echo "   $(basename "$package_msi"): $(stat -c %s "$package_msi") bytes; a changed copy fails the check"

# MSI packages of the programs with the services' settings: the version of the build, one
# above it and one below it.
# The installed program asks the local account service's server for updates, signed with a
# key made here.
openssl genpkey -algorithm ed25519 -out "$work/update-private.pem" 2>/dev/null
update_key=$(openssl pkey -in "$work/update-private.pem" -pubout -outform DER | tail -c 32 | base64 -w0)
installer_ini=$work/installer-install.ini
sed "s|^CaBundle=.*|CaBundle=$(winpath "$services_folder/certs/ca.pem" | sed 's/\\/\\\\/g')\r|;
     s|^UpdateInfoUrl=.*|UpdateInfoUrl=https://127.0.0.1:$services_web_port/prenos/qvt/tovo.inf\r|;
     s|^UpdatePublicKey=.*|UpdatePublicKey=$update_key\r|" "$program/install.ini" >"$installer_ini"
grep -q "^UpdatePublicKey=$update_key" "$installer_ini" || fail "the installer's install.ini has no update key"
IFS=. read -r major minor patch <<<"$msi_version"
newer=$major.$minor.$((patch + 1))
older=$major.$minor.$((patch - 1))
published=$major.$minor.$((patch + 2))
for version in "$msi_version" "$newer" "$older" "$published"; do
    python3 installer/make-msi --package build-win/package --version "$version" \
        --install-ini "$installer_ini" --out "$work/msi/tovo-$version.msi" >/dev/null ||
        fail "make-msi $version"
done

echo "== Windows installer: signed with a key that stays on a PKCS#11 token (SoftHSM)"
token=$work/token
mkdir -p "$token/tokens"
printf 'directories.tokendir = %s/tokens\nobjectstore.backend = file\n' "$token" >"$token/softhsm2.conf"
pin=$(od -An -N4 -tu4 /dev/urandom | tr -d ' \n')
printf '%s' "$pin" >"$token/pin.txt"
SOFTHSM2_CONF=$token/softhsm2.conf softhsm2-util --init-token --free --label tovo-sign \
    --pin "$pin" --so-pin "so-$pin" >/dev/null || fail "softhsm2-util --init-token"
SOFTHSM2_CONF=$token/softhsm2.conf softhsm2-util --import "$signing/signer.key" --token tovo-sign \
    --label signer --id 01 --pin "$pin" >/dev/null || fail "softhsm2-util --import"
cp "$work/msi/tovo-$msi_version.msi" "$work/token-signed.msi"
SOFTHSM2_CONF=$token/softhsm2.conf installer/sign --pkcs11-module /usr/lib/softhsm/libsofthsm2.so \
    --pkcs11-key "pkcs11:token=tovo-sign;object=signer" --certificate "$signing/signer.pem" \
    --pin-file "$token/pin.txt" "$work/token-signed.msi" >/dev/null || fail "signing with the token"
osslsigncode verify -CAfile "$signing/ca.pem" -in "$work/token-signed.msi" >"$work/verify.txt" 2>&1 ||
    { cat "$work/verify.txt" >&2; fail "the token's signature does not verify"; }
echo "   tovo-$msi_version.msi signed through the token, verified ($(osslsigncode --version 2>&1 | head -n1))"

drive_c=$WINEPREFIX/drive_c
installed=$drive_c/Program\ Files/tovo
# The user's own data folder (FOLDERID_LocalAppData) as Wine lays it out.
data_folder=$drive_c/users/$(whoami)/AppData/Local/tovo

# The products that Windows lists as installed under the name tovo, with their versions.
installed_versions() {
    "$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
        tr -d '\r' | awk '/^HKEY/ { name = ""; version = "" }
            /DisplayName/ { name = $NF } /DisplayVersion/ { version = $NF }
            name == "tovo" && version != "" { print version; name = "" }' | sort
}

msiexec_status() {
    local status=0
    timeout -k 10 "$program_limit" "$wine" msiexec "$@" >"$work/msiexec.txt" 2>&1 || status=$?
    echo "$status"
}

echo "== Windows installer: msiexec /i tovo-$msi_version.msi /qn"
status=$(msiexec_status /i "$(winpath "$work/msi/tovo-$msi_version.msi")" /qn)
[ "$status" -eq 0 ] || { cat "$work/msiexec.txt" >&2; fail "msiexec /i exited with $status"; }
for file in tovo.exe tovo.com VrnMail.exe install.ini translations/qt_sl.qm fonts/tahoma.ttf; do
    [ -f "$installed/$file" ] || fail "the MSI did not install $file into Program Files\\tovo"
done
cmp -s "$installed/tovo.exe" build-win/package/tovo.exe || fail "the installed tovo.exe is not the package's"
cmp -s "$installed/install.ini" "$installer_ini" || fail "the installed install.ini is not the one named at build time"
[ ! -e "$drive_c/ProgramData/tovo" ] || fail "the MSI made a data folder that all users share"
msiinfo export "$work/msi/tovo-$msi_version.msi" CustomAction >"$work/custom-actions.txt" 2>&1 || true
! grep -qi icacls "$work/custom-actions.txt" || fail "the MSI grants rights on a folder (icacls)"
shortcut=$(find "$drive_c" -iname 'tovo.lnk' | head -n1)
[ -n "$shortcut" ] || fail "the MSI made no Start-menu shortcut"
[ "$(installed_versions)" = "$msi_version" ] || fail "installed as: $(installed_versions)"
echo "   Program Files\\tovo: $(cd "$installed" && find . -type f | wc -l) files; no shared data folder, no icacls;" \
    "shortcut ${shortcut#"$drive_c/"}; listed as tovo $msi_version"

# The installed program's archive on the FTP server (an earlier run's, of the same name,
# moved away first), and its record in the history.
installed_run() {
    local what=$1
    shift
    mkdir -p "$work/stored"
    find "$services_ftp_root/prenosi/SERVIS1" -maxdepth 1 -name '*.zip' -type f \
        -exec mv -t "$work/stored" {} +
    run_windows "$@" --run --data-set "$data_set" --end-date 31.12.2025 ||
        fail "$what exited with $?"
    [ "$(find "$services_ftp_root/prenosi/SERVIS1" -maxdepth 1 -name '*.zip' -type f | wc -l)" -eq 1 ] ||
        fail "$what: not one archive on the FTP server"
    case "$(tail -n1 "$karven/$data_set/ZGODOVINA.JSONL")" in
        *'"outcome":"delivered"'*) ;;
        *) fail "$what: the run is not recorded as delivered" ;;
    esac
    grep -q "Prepis podatkov je uspešno končan." "$work/out.txt" "$work/err.txt" ||
        fail "$what: no success message"
}

echo "== Windows installer: the installed tovo.exe --run"
installed_run "the installed tovo.exe" "$installed/tovo.exe"
[ -d "$installed/TEMP" ] || fail "a writable program folder does not hold the work folder"
echo "   delivered; the work folder beside the program, as the folder can be written"

echo "== Windows installer: the program folder read-only"
rm -rf "$installed/TEMP" "$installed/tovo.ini"
chattr +i "$installed" || fail "chattr +i on the program folder"
readonly_cleanup() { chattr -i "$installed" 2>/dev/null || true; }
trap 'readonly_cleanup; cleanup' EXIT
run_windows "$installed/tovo.exe" --help || fail "tovo.exe --help in a read-only folder"
grep -q 'Nastavitve (tovo.ini) in delovna mapa: C:\\users\\.*\\AppData\\Local\\tovo\\' "$work/out.txt" ||
    fail "--help does not name the data folder: $(tail -n2 "$work/out.txt")"
echo "   --help: $(grep 'Nastavitve (tovo.ini)' "$work/out.txt")"
installed_run "tovo.exe in a read-only folder" "$installed/tovo.exe"
[ -d "$data_folder/TEMP" ] || fail "the work folder is not in %LOCALAPPDATA%\\tovo"
[ -f "$data_folder/tovo.ini" ] || fail "the run's choice is not in %LOCALAPPDATA%\\tovo\\tovo.ini"
[ -z "$(ls -A "$data_folder/TEMP")" ] || fail "the run left its work copies: $(ls "$data_folder/TEMP")"
[ ! -e "$installed/TEMP" ] || fail "the run made its work folder in the read-only program folder"
echo "   delivered; the work folder in %LOCALAPPDATA%\\tovo, emptied: $(ls "$data_folder" | tr '\n' ' ')"

echo "== Windows installer: tovo.com from cmd /c"
run_windows cmd /c "$(winpath "$installed/tovo.com")" --run --data-set "$data_set" --end-date 31.12.2025 ||
    fail "cmd /c tovo.com --run exited with $?"
grep -q "Prepis podatkov je uspešno končan." "$work/out.txt" "$work/err.txt" ||
    fail "tovo.com passed on no success message"
lines=$(grep -c . "$work/out.txt")
[ "$lines" -ge 5 ] || fail "tovo.com passed on only $lines progress lines"
echo "   delivered: $lines progress lines, exit code 0"
# A failure's exit code, and the program found as "tovo" by cmd.exe (.COM before .EXE).
status=0
run_windows cmd /c "cd /d $(winpath "$installed") && tovo --run --data-set NIMA.P --end-date 31.12.2025" ||
    status=$?
[ "$status" -ne 0 ] || fail "tovo --run of a missing data set exited with 0 through tovo.com"
run_windows "$installed/tovo.exe" --run --data-set NIMA.P --end-date 31.12.2025 && direct=0 || direct=$?
[ "$status" -eq "$direct" ] || fail "tovo.com returned $status, tovo.exe $direct"
[ -s "$work/err.txt" ] || fail "tovo.exe said nothing about the missing data set"
echo "   a missing data set: exit code $status through tovo.com, as tovo.exe's own"
chattr -i "$installed"

echo "== Windows installer: a newer MSI upgrades, an older one is refused"
echo "[Setup]" >"$data_folder/tovo.ini.keep" # the offices' data must survive all of it
status=$(msiexec_status /i "$(winpath "$work/msi/tovo-$newer.msi")" /qn)
[ "$status" -eq 0 ] || { cat "$work/msiexec.txt" >&2; fail "the upgrade to $newer exited with $status"; }
[ "$(installed_versions)" = "$newer" ] || fail "after the upgrade, installed: $(installed_versions)"
[ -f "$installed/tovo.exe" ] || fail "the upgrade left no tovo.exe"
status=$(msiexec_status /i "$(winpath "$work/msi/tovo-$older.msi")" /qn)
[ $((status % 256)) -eq $((1603 % 256)) ] || fail "the older MSI exited with $status, not 1603 (mod 256)"
[ "$(installed_versions)" = "$newer" ] || fail "after the refused downgrade, installed: $(installed_versions)"
echo "   $msi_version -> $newer: one product, tovo $newer; $older refused (exit $status = 1603 mod 256)"

echo "== Windows installer: the update of the installed program through a signed MSI"
mkdir -p "$services_folder/web/prenos/qvt"
"$linux_build/tools/publish-update/publish-update" --key "$work/update-private.pem" \
    --version "$published" --out "$services_folder/web/prenos/qvt" \
    --msi "$work/msi/tovo-$published.msi" >"$work/publish.txt" 2>&1 ||
    { cat "$work/publish.txt" >&2; fail "publish-update --msi"; }
[ -f "$services_folder/web/prenos/qvt/tovo-msi.inf" ] || fail "publish-update wrote no tovo-msi.inf"
# Headless, in the read-only folder: an administrator's job, said, and nothing fetched but
# the signed information.
requests_before=$(grep -c . "$services_folder/https_requests.log")
chattr +i "$installed"
status=0
run_windows "$installed/tovo.exe" --update --yes || status=$?
chattr -i "$installed"
[ "$status" -eq 6 ] || fail "tovo.exe --update --yes in a read-only folder exited with $status, not 6"
grep -q "nadgradnjo na verzijo $published (tovo-$published.msi) mora namestiti skrbnik" "$work/out.txt" ||
    fail "tovo.exe --update does not say that an administrator must install $published"
fetched=$(tail -n +$((requests_before + 1)) "$services_folder/https_requests.log" | awk '{print $2}' | sort -u | tr '\n' ' ')
[ "$fetched" = "/prenos/qvt/tovo-msi.inf " ] || fail "tovo.exe --update fetched: $fetched"
echo "   tovo.exe --update --yes (read-only folder): exit 6, $(grep -o 'nadgradnjo na verzijo.*' "$work/out.txt")"
# The window's update: the question answered Yes, the package downloaded, checked and handed
# to msiexec, which installs it. The driver takes the folder as read-only without making it
# so: under Wine msiexec runs as the same user, and a folder closed to the program would be
# closed to it too. Waited for by the installed version, never for a set time.
package_folder=$drive_c/users/$(whoami)/Temp/tovo-msi
mkdir -p "$package_folder"
cat >"$work/window_update" <<UPDATE
#!/usr/bin/env bash
timeout -k 10 "$program_limit" "$wine" build-win/tests/gui/gui_msi_upgrade.exe \
    'C:\Program Files\tovo' "$(winpath "$package_folder")" \
    --own-version "$newer" --read-only yes --installer-option /qn >"$work/window-update.txt" 2>&1
echo \$? >"$work/window-update.status"
wine='$wine'
$(declare -f installed_versions)
for _ in \$(seq 1 1200); do
    [ "\$(installed_versions)" = "$published" ] && break
    sleep 0.5
done
"$wineserver" -k
UPDATE
# The prefix's processes so far ran without a display; Wine's desktop keeps the first one.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$work/window_update" ||
    fail "the window's update under Xvfb"
"$wineserver" -w
tr -d '\r' <"$work/window-update.txt" | sed 's/^/   /'
[ "$(cat "$work/window-update.status")" = 0 ] ||
    fail "the window's update did not hand the package over and end (exit $(cat "$work/window-update.status"))"
cmp -s "$package_folder/tovo-nadgradnja/tovo-$published.msi" "$work/msi/tovo-$published.msi" ||
    fail "the downloaded package is not the published one"
[ "$(installed_versions)" = "$published" ] || fail "after the window's update, installed: $(installed_versions)"
echo "   the window's update: tovo-$published.msi downloaded, checked, installed by msiexec; listed as tovo $published"

echo "== Windows installer: msiexec /x"
status=$(msiexec_status /x "$(winpath "$work/msi/tovo-$published.msi")" /qn)
[ "$status" -eq 0 ] || { cat "$work/msiexec.txt" >&2; fail "msiexec /x exited with $status"; }
[ ! -e "$installed/tovo.exe" ] || fail "the uninstall left tovo.exe"
[ -z "$(installed_versions)" ] || fail "still listed after the uninstall: $(installed_versions)"
for kept in tovo.ini tovo.ini.keep TEMP; do
    [ -e "$data_folder/$kept" ] || fail "the uninstall removed %LOCALAPPDATA%\\tovo\\$kept"
done
[ -s "$karven/$data_set/ZGODOVINA.JSONL" ] || fail "the history is gone"
echo "   the program removed; %LOCALAPPDATA%\\tovo kept: $(ls "$data_folder" | tr '\n' ' ')"
echo "== Windows installer: passed in $((SECONDS - installer_started)) s"
