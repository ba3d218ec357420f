# The Windows programs at work under Wine, sourced by scripts/test-windows once the Windows
# build, its package (build-win/package) and a Wine prefix are ready. Uses from the caller:
# root, linux_build, work, wine, wineserver, jobs, program_limit and the Wine environment.
# Fails the run (set -e) at the first check that does not hold.
#
#   - tovo.exe --help and --list-data-sets on a generated installation;
#   - a whole tovo.exe --run of a generated data set for each FtpTls that uses TLS
#     (require, try), delivered by FTP over TLS to the local FTP server, with the account
#     from the local HTTPS account service, addressed as 127.0.0.1 and verified through the
#     installation's CaBundle, and the notification e-mail over STARTTLS; the stored archive
#     passes unzip -t with the installation's password; and one more with
#     ArchiveEncryption=aes256, whose stored archive passes 7z t with the password only;
#   - a CaBundle of another authority refused, and the Windows store's authorities trusted
#     beside it;
#   - the MSI installed, run (also from a read-only program folder and through tovo.com),
#     upgraded, refused when older and removed, and the signatures verified
#     (scripts/lib/windows-installer.sh);
#   - VrnMail.exe with a request file, handing over to the test MAPI32.DLL;
#   - every form under Xvfb with Openbox: screenshots beside the Linux ones and the fit check;
#   - tovo.exe's own window, at the size the form check drew it.

# A Unix path as the Windows programs see it under Wine.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# Runs a Windows program, its output with Unix line ends; the exit code is the program's.
run_windows() {
    local status=0
    timeout -k 10 "$program_limit" "$wine" "$@" >"$work/out.raw" 2>"$work/err.raw" || status=$?
    tr -d '\r' <"$work/out.raw" >"$work/out.txt"
    tr -d '\r' <"$work/err.raw" >"$work/err.txt"
    return "$status"
}

fail() {
    echo "FAIL: $*" >&2
    for f in out err; do
        [ -s "$work/$f.txt" ] && { echo "--- standard ${f/err/error}:" >&2; cat "$work/$f.txt" >&2; }
    done
    exit 1
}

programs_started=$SECONDS
package=build-win/package
program=$work/program
cp -r "$package" "$program"
password=arhiv-geslo-12345 # 17 characters, as the scrambled form holds
echo "== Windows programs: the package"
(cd "$program" && find . -type f | sort | sed 's/^/   /')
echo "   tovo.exe $(stat -c %s "$program/tovo.exe") bytes, VrnMail.exe $(stat -c %s "$program/VrnMail.exe") bytes," \
    "tovo.com $(stat -c %s "$program/tovo.com") bytes"
# The programs need no DLL beyond those of Windows itself.
for exe in tovo.exe VrnMail.exe tovo.com; do
    dlls=$(x86_64-w64-mingw32-objdump -p "$program/$exe" | sed -n 's/^\s*DLL Name: //p' | sort -u)
    echo "   $exe imports: $(echo $dlls)"
    for dll in $dlls; do
        case "${dll,,}" in
            api-ms-win-*|kernel32.dll|user32.dll|gdi32.dll|advapi32.dll|shell32.dll|ole32.dll|\
            oleaut32.dll|comdlg32.dll|comctl32.dll|winmm.dll|imm32.dll|uxtheme.dll|dwmapi.dll|\
            version.dll|ws2_32.dll|crypt32.dll|secur32.dll|bcrypt.dll|shlwapi.dll|netapi32.dll|\
            userenv.dll|wtsapi32.dll|setupapi.dll|d2d1.dll|d3d11.dll|dwrite.dll|dxgi.dll|\
            msvcrt.dll|iphlpapi.dll|normaliz.dll|wldap32.dll|authz.dll|mpr.dll|rpcrt4.dll|\
            shcore.dll|winspool.drv|ntdll.dll|cfgmgr32.dll|d3d9.dll|winhttp.dll) ;;
            *) fail "$exe needs $dll, which Windows does not have" ;;
        esac
    done
done

echo "== Windows programs: tovo.exe --help"
run_windows "$program/tovo.exe" --help || fail "tovo.exe --help"
for option in --run --data-set --end-date --list-data-sets --history --retries --proxy; do
    grep -q -- "$option" "$work/out.txt" || fail "tovo.exe --help does not name $option"
done
echo "   $(wc -l <"$work/out.txt") lines, every option named"

echo "== Windows programs: a worker thread that matched a name filter leaves nothing behind"
# Its thread_local objects would be destroyed after their storage is freed, and the program
# could then not end (tests/gui/thread_exit_drive.cpp). Without the programs' start-up
# setting the worker does leave one: the count is not blind.
mkdir -p "$work/listed"
: >"$work/listed/tovo-3.0.1.msi"
: >"$work/listed/tovo.ini"
run_windows build-win/tests/gui/gui_thread_exit.exe "$(winpath "$work/listed")" ||
    fail "gui_thread_exit exited with $?"
grep -qx "listed: tovo-3.0.1.msi" "$work/out.txt" || fail "the worker did not list the package"
status=0
run_windows build-win/tests/gui/gui_thread_exit.exe "$(winpath "$work/listed")" --as-qt-starts ||
    status=$?
[ "$status" -eq 1 ] || fail "without the start-up setting, gui_thread_exit exited with $status, not 1"
echo "   with the programs' start-up: none registered; without it: $(sed -n 's/^thread_local destructors registered by the worker: //p' "$work/out.txt")"

echo "== Windows programs: a generated installation and the local services"
karven=$work/karven
"$linux_build/tools/karven-sample/karven-sample" "$karven" --data-sets 2 --records 3000 \
    --seed 11 >/dev/null
scramble=$linux_build/tools/scramble/scramble
source scripts/lib/services.sh
services_install_ini "$program/install.ini" "$scramble" "$password"
services_folder=$work/services
# By address: the services' certificate names 127.0.0.1 as an IP address.
services_start "$services_folder" "$program/install.ini" "$scramble" "Z:"
data_set=$(cd "$karven" && ls -d -- */ | head -n1)
data_set=${data_set%/}
services_ftp_data_set "$karven/$data_set" "$program/install.ini" "$scramble"
export VERANT
VERANT=$(winpath "$karven")

echo "== Windows programs: tovo.exe --list-data-sets"
run_windows "$program/tovo.exe" --list-data-sets || fail "tovo.exe --list-data-sets"
VERANT=$karven "$linux_build/tovo/tovo" --list-data-sets >"$work/linux-sets.txt"
cat "$work/out.txt" | sed 's/^/   /'
cmp -s "$work/out.txt" "$work/linux-sets.txt" ||
    fail "tovo.exe lists other data sets than the Linux tovo: $(cat "$work/linux-sets.txt")"

# A whole run delivered by FTP with FtpTls=$1 and ArchiveEncryption=$2 (traditional when
# not given): one archive more on the server, whole and readable with the password; the FTP
# login and every transfer under TLS (the server only offers it); the notification e-mail;
# the history record with the stored archive's digest and cipher.
run_delivered() {
    local mode=$1 cipher=${2:-traditional} digest history_line entries field mail run_started=$SECONDS
    sed -i "s|^FtpTls=.*|FtpTls=$mode\r|" "$program/install.ini"
    sed -i '/^ArchiveEncryption=/d' "$program/install.ini"
    printf 'ArchiveEncryption=%s\r\n' "$cipher" >>"$program/install.ini"
    # The archive of an earlier run leaves the service folder, so that this run's is the one.
    mkdir -p "$work/stored"
    find "$services_ftp_root/prenosi/SERVIS1" -maxdepth 1 -name '*.zip' -type f \
        -exec mv -t "$work/stored" {} +
    : >"$services_folder/ftp_commands.log"
    find "$services_mail" -name '*.eml' -type f 2>/dev/null | sort >"$work/mails-before.txt"
    run_windows "$program/tovo.exe" --run --data-set "$data_set" --end-date 31.12.2025 ||
        fail "tovo.exe --run with FtpTls=$mode exited with $?"
    sed 's/^/   /' "$work/out.txt" "$work/err.txt"
    stored=$(find "$services_ftp_root/prenosi/SERVIS1" -maxdepth 1 -name '*.zip' -type f)
    [ "$(echo "$stored" | grep -c .)" -eq 1 ] || fail "not one archive on the FTP server: $stored"
    if [ "$cipher" = aes256 ]; then
        # Info-ZIP's unzip 6.0 reads no AES: 7-Zip tests it, and refuses it without the password.
        7z t -p"$password" "$stored" >"$work/7z.txt" || { cat "$work/7z.txt" >&2; fail "7z t"; }
        grep -q '^Everything is Ok' "$work/7z.txt" || { cat "$work/7z.txt" >&2; fail "7z t"; }
        7z l -slt -p"$password" "$stored" >"$work/7z-list.txt"
        entries=$(grep -c '^Method = AES-256 ' "$work/7z-list.txt")
        [ "$entries" -eq "$(grep -c '^Path = .*\.dbf$' "$work/7z-list.txt")" ] ||
            fail "not every entry of the stored archive is AES-256"
        if 7z t -pnot-the-password "$stored" >"$work/7z-wrong.txt" 2>&1; then
            fail "7z t passed the AES archive without its password"
        fi
        echo "   $(basename "$stored"): $(stat -c %s "$stored") bytes, $entries AES-256 entries OK (7z t -p), refused without the password"
    else
        unzip -t -P "$password" "$stored" >"$work/unzip.txt" || { cat "$work/unzip.txt" >&2; fail "unzip -t"; }
        entries=$(grep -c '^ *testing: .*OK$' "$work/unzip.txt")
        echo "   $(basename "$stored"): $(stat -c %s "$stored") bytes, $entries entries OK (unzip -t -P)"
    fi
    [ "$entries" -ge 5 ] || fail "only $entries entries in the stored archive"
    # TLS before the login, and on the data connections: PROT P before the first transfer.
    awk '/^AUTH (TLS|SSL)/ && !auth { auth = NR } /^PASS / && !pass { pass = NR }
         /^PROT P/ && !prot { prot = NR } /^(STOR|APPE|MLSD|LIST|NLST|RETR)/ && !data { data = NR }
         END { exit !(auth && pass > auth && prot && data > prot) }' \
        "$services_folder/ftp_commands.log" ||
        { cat "$services_folder/ftp_commands.log" >&2; fail "FtpTls=$mode: the FTP session was not under TLS"; }
    echo "   FTP: TLS (AUTH) before the login, PROT P before the first transfer"
    # The notification e-mail went out over STARTTLS after the upload: one message more.
    mail=$(find "$services_mail" -name '*.eml' -type f 2>/dev/null | sort |
        comm -13 "$work/mails-before.txt" -)
    [ "$(echo "$mail" | grep -c .)" -eq 1 ] ||
        fail "not one notification e-mail of this run on the SMTP server: $mail"
    /usr/bin/python3 tests/servers/read_mail.py --text "$mail" >"$work/mail.txt"
    grep -q '^Subject: Podatki stranke .*, izdani do 31.12.2025$' "$work/mail.txt" ||
        { cat "$work/mail.txt" >&2; fail "the notification e-mail is not the run's"; }
    echo "   notification e-mail received: $(grep '^Subject: ' "$work/mail.txt")"
    # The run is in the data set's transfer history, with the digest of what the server holds.
    history_line=$(tail -n1 "$karven/$data_set/ZGODOVINA.JSONL" 2>/dev/null || true)
    digest=$(sha256sum "$stored" | cut -d' ' -f1)
    for field in '"route":"ftp"' '"outcome":"delivered"' '"exitCode":0' "\"sha256\":\"$digest\"" \
        "\"encryption\":\"$cipher\""; do
        case "$history_line" in
            *"$field"*) ;;
            *) fail "the history record lacks $field: $history_line" ;;
        esac
    done
    echo "   history record: delivered by FTP, the archive's SHA-256 as stored on the server"
    echo "   run: $((SECONDS - run_started)) s"
}

# Every service by its address, which its certificate names as an IP address only.
grep -q '^AccountUrl=https://127\.0\.0\.1:' "$program/install.ini" ||
    fail "the account service is not addressed as 127.0.0.1: $(grep '^AccountUrl=' "$program/install.ini")"
openssl x509 -in "$services_folder/certs/server.pem" -noout -ext subjectAltName | grep -q 'IP Address:127.0.0.1' ||
    fail "the services' certificate does not name the address 127.0.0.1"
for mode in require try; do
    echo "== Windows programs: tovo.exe --run of $data_set, delivered by FTP (FtpTls=$mode)"
    run_delivered "$mode"
done
echo "== Windows programs: tovo.exe --run of $data_set with ArchiveEncryption=aes256 (FtpTls=require)"
run_delivered require aes256
# The runs that follow use the default cipher again.
sed -i '/^ArchiveEncryption=/d' "$program/install.ini"

echo "== Windows programs: CaBundle adds to the authorities of the Windows store"
# Only the installation's bundle vouches for the local services so far. With a bundle of
# another authority the run must refuse the services; once the services' authority is in
# the Windows store, that bundle must not keep the store's authorities from counting.
decoy=$work/decoy-ca
mkdir -p "$decoy"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 30 \
    -keyout "$decoy/ca.key" -out "$decoy/ca.pem" -subj "/CN=another CA" 2>/dev/null
sed -i "s|^CaBundle=.*|CaBundle=$(winpath "$decoy/ca.pem" | sed 's/\\/\\\\/g')\r|" "$program/install.ini"
records_before=$(wc -l <"$karven/$data_set/ZGODOVINA.JSONL")
requests_before=$(grep -c . "$services_folder/https_requests.log")
if run_windows "$program/tovo.exe" --run --data-set "$data_set" --end-date 31.12.2025 --retries 1; then
    fail "tovo.exe delivered to a server that no trusted authority vouches for"
fi
# Refused in the handshake: the account service never got the request.
[ "$(grep -c . "$services_folder/https_requests.log")" -eq "$requests_before" ] ||
    fail "the account service was asked over a connection that should have been refused"
case "$(tail -n1 "$karven/$data_set/ZGODOVINA.JSONL")" in
    *'"outcome":"delivered"'*) fail "the refused run is recorded as delivered" ;;
esac
# The clerk is told that the certificate, not the line, stopped the run.
grep -q "Potrdila strežnika ni mogoče preveriti." "$work/out.txt" ||
    fail "the refused run does not say that the certificate could not be verified"
echo "   another authority in CaBundle: refused in the handshake ($(tail -n1 "$work/out.txt"))"
run_windows build-win/tests/platform/trust_root.exe "$(winpath "$services_folder/certs/ca.pem")" ||
    fail "trust_root.exe"
run_windows "$program/tovo.exe" --run --data-set "$data_set" --end-date 31.12.2025 ||
    fail "tovo.exe --run with the services' authority in the Windows store exited with $?"
[ "$(wc -l <"$karven/$data_set/ZGODOVINA.JSONL")" -eq $((records_before + 2)) ] ||
    fail "not two more records in the history"
case "$(tail -n1 "$karven/$data_set/ZGODOVINA.JSONL")" in
    *'"outcome":"delivered"'*) echo "   the services' authority in the Windows store: delivered" ;;
    *) fail "the run with the store's authority was not delivered" ;;
esac

source scripts/lib/windows-installer.sh

echo "== Windows programs: VrnMail.exe hands a request to the mail client (test MAPI32.DLL)"
system32=$WINEPREFIX/drive_c/windows/system32
cp build-win/tests/platform/mapi_mail_client/MAPI32.DLL "$system32/MAPI32.DLL"
request=$work/request.ini
# The request as the transfer program writes it: the installation's 8-bit code page.
printf '[setup]\r\nprejemnik=servis@example.invalid\r\npredmet=Podatki od %s (čšž)\r\nSporocilo=Lep pozdrav\r\nsteviloprilog=1\r\npriloga1=%s\r\n' \
    "$data_set" "$(winpath "$stored")" | iconv -f UTF-8 -t CP1250 >"$request"
export TOVO_MAPI_RECORD
TOVO_MAPI_RECORD=$(winpath "$work/mapi-record.txt")
run_windows "$program/VrnMail.exe" "$(winpath "$request")" || fail "VrnMail.exe exited with $?"
rm -f "$system32/MAPI32.DLL"
unset TOVO_MAPI_RECORD
[ -f "$work/mapi-record.txt" ] || fail "VrnMail.exe did not call MAPISendMail"
iconv -f CP1250 -t UTF-8 "$work/mapi-record.txt" | tr -d '\r' >"$work/mapi.txt"
for expected in "subject=Podatki od $data_set (čšž)" "recipientAddress=SMTP:servis@example.invalid" \
    "filePath=$(winpath "$stored")" "answer=0"; do
    grep -qxF -- "$expected" "$work/mapi.txt" ||
        { cat "$work/mapi.txt" >&2; fail "the mail client was not given: $expected"; }
done
[ ! -e "$request" ] || fail "VrnMail.exe left the request file after a hand-over"
[ ! -e "$program/VrnMail.err" ] || fail "VrnMail.exe wrote VrnMail.err: $(cat "$program/VrnMail.err")"
echo "   subject, recipient and attachment handed over; the request file removed"

echo "== Windows programs: every form under Xvfb with Openbox"
services_stop
forms_out=$linux_build/tests/gui/xvfb-forms-windows
cp build-win/tests/gui/gui_form_screens.exe "$program/"
cat >"$work/form_screens" <<EOF
#!/usr/bin/env bash
# form_screens.exe under Wine, on the X display of xvfb_forms.sh.
unset QT_QPA_PLATFORM
out=\$1; shift
timeout -k 10 "$program_limit" "$wine" "$program/gui_form_screens.exe" "Z:\$out" "\$@" | tr -d '\r'
exit "\${PIPESTATUS[0]}"
EOF
chmod +x "$work/form_screens"
# Wine's desktop process starts with the first window and keeps its display: the prefix's
# processes so far ran without one.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w
rm -rf "$forms_out"
TOVO_FORM_FONTS=stand-in bash tests/gui/xvfb_forms.sh "$work/form_screens" "$forms_out" \
    >"$work/forms.txt" 2>&1 || { cat "$work/forms.txt" >&2; fail "the forms under Wine"; }
grep -E '^(FAULT|faults|end date|==)' "$work/forms.txt" | sed 's/^/   /'
echo "   screenshots: $forms_out/stand-in"

echo "== Windows programs: tovo.exe opens its window"
# The program itself, not the screenshot program: its window must show, no smaller than
# the form check drew it (the installation's maker texts may make it taller). Waited for by
# its title, never for a set time.
cat >"$work/open_window" <<EOF
#!/usr/bin/env bash
openbox >/dev/null 2>&1 &
cd "$program"
"$wine" tovo.exe >"$work/window.out" 2>&1 &
for _ in \$(seq 1 3000); do
    id=\$(xdotool search --onlyvisible --name '^Priprava podatkov za prenos\$' 2>/dev/null | head -n1)
    [ -n "\$id" ] && break
    sleep 0.1
done
[ -n "\$id" ] || exit 1
xdotool getwindowgeometry "\$id" | sed -n 's/^ *Geometry: //p'
import -window "\$id" "$root/$forms_out/tovo-exe-main-window.png"
"$wineserver" -k
EOF
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w
size=$(xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$work/open_window") ||
    fail "the window of tovo.exe did not appear"
drawn=$(sed -n 's/^main-window: \([0-9]*\) x \([0-9]*\),.*/\1x\2/p' "$work/forms.txt")
[ -n "$drawn" ] && [ "${size%x*}" -ge "${drawn%x*}" ] && [ "${size#*x}" -ge "${drawn#*x}" ] ||
    fail "tovo.exe's window is $size, smaller than the form check drew it ($drawn)"
echo "   main window $size (the form check drew $drawn): $forms_out/tovo-exe-main-window.png"
echo "== Windows programs: passed in $((SECONDS - programs_started)) s"
