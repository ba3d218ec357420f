/*
 * Builds the whole help answer as one Slovenian string and returns it; nothing is written to the
 * console here, so the caller decides where it goes. The text is fixed except for four numbers,
 * which are filled in from the constants that the code itself uses: the highest number of tries,
 * the default lock wait and the two exit codes for configuration and scheduling. The remaining
 * defaults and exit codes are typed into the text, so a change to one of those values has to be
 * made here by hand as well.
 */
#include "tovo/cli/CommandLine.h"
#include "tovo/cli/ExitCodes.h"

namespace tovo {

// Short enough for one screen; the whole story of each option is in the manual.
QString helpText()
{
    // The adjacent pieces join into one literal, and each arg() replaces the lowest-numbered
    // placeholder left, so the calls must stay in the order %1 to %4. A new number in the middle
    // means renumbering the later placeholders and moving its arg() call to match. A digit must
    // not directly follow a placeholder, because Qt would read %1 and 0 as %10. In the list of
    // exit codes %3 becomes 9 and %4 becomes 10: the one has two spaces after it and the other a
    // single space, so that both descriptions start in the same column.
    return QStringLiteral(
               "Uporaba: tovo [UKAZ] [MOŽNOSTI]\n"
               "Brez ukaza: okno \"Priprava podatkov za prenos\"\n"
               "\n"
               "Prenos:\n"
               "  --run                  en prenos brez okna (za prenose po urniku)\n"
               "  --root MAPA            namestitev (privzeto: prva mapa iz VERANT)\n"
               "  --data-set PODATKI     podatki, kot jih izpiše --list-data-sets\n"
               "  --end-date DATUM       končni datum, dd.mm.yyyy (privzeto: današnji)\n"
               "  --retries N            poskusi omrežnih zahtev, 1 do %1 (privzeto 5)\n"
               "  --retry-wait SEKUNDE   čakanje pred drugim poskusom (privzeto 15)\n"
               "  --lock-wait SEKUNDE    čakanje na drug prenos istih podatkov (privzeto %2)\n"
               "  --proxy PROXY          none, system ali http://strežnik:vrata\n"
               "  --report DATOTEKA      zapis o prenosu še v DATOTEKO (JSON)\n"
               "  -q, --quiet            samo napake in končno sporočilo\n"
               "  -v, --verbose          poleg poteka še vsaka faza prenosa\n"
               "  --list-data-sets       izpiše podatke namestitve, po enega v vrstici\n"
               "\n"
               "Zgodovina:\n"
               "  --history              zgodovina prenosov podatkov, najnovejši prvi\n"
               "  --since DATUM          samo prenosi od DATUM naprej\n"
               "  --json                 kot tabela JSON\n"
               "  --overdue              z --history: ali zadnji uspešen prenos zamuja\n"
               "\n"
               "Urnik:\n"
               "  --schedule set --data-set PODATKI --time HH:MM [--working-days]\n"
               "  --schedule list\n"
               "  --schedule remove --data-set PODATKI\n"
               "\n"
               "Posodobitev:\n"
               "  --update [--yes]       ali obstaja novejša različica (z --yes jo namesti);\n"
               "                         izhodne kode: 0 novejše ni, 4 novejša obstaja, 5 nova\n"
               "                         je nameščena, 1 nadgradnja opuščena, 3 preverjanje ni\n"
               "                         bilo mogoče, 6 paket MSI mora namestiti skrbnik\n"
               "\n"
               "  -h, --help             ta opis;  -V, --version  različica programa\n"
               "\n"
               "Primeri:\n"
               "  tovo --run --data-set FIRMA24.P\n"
               "  tovo --history --data-set FIRMA24.P --since 01.01.2024\n"
               "  tovo --schedule set --data-set FIRMA24.P --time 12:30 --working-days\n"
               "\n"
               "Izhodne kode:\n"
               "  0  opravljeno (pri --run: dostavljeno)\n"
               "  1  ni preneseno (pri --history --overdue: prenos zamuja)\n"
               "  2  neuporabna ukazna vrstica (tudi mapa --root, ki je ni)\n"
               "  3  arhiv je poškodovan ali nepopoln: ponovite prenos\n"
               "  4  arhiv je narejen, e-pošta pa ni prišla do poštnega programa\n"
               "  5  dostavljeno, obvestilo po e-pošti pa ni bilo poslano\n"
               "  6  povezava ali strežnik je odpovedal ob vsakem poskusu: ponovite pozneje\n"
               "  7  prenos istih podatkov že poteka (--lock-wait)\n"
               "  8  prekinjeno\n"
               "  %3  napaka namestitve: ni VERANT ali install.ini ni uporaben\n"
               "  %4 sistem urnika ni spremenil (ali ga na računalniku ni)\n"
               "  (--update ima svoje, gl. zgoraj)\n")
        .arg(kMostTries)
        .arg(kDefaultLockWait)
        .arg(kExitConfiguration)
        .arg(kExitScheduleRefused);
}

} // namespace tovo
