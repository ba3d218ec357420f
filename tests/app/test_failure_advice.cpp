// What a failed run advises below its fixed message: one line of cause and one of action per
// kind of failure, and whom to call as install.ini names the maker.

#include "tovo/app/FailureAdvice.h"
#include "tovo/core/InstallSettings.h"

#include <gtest/gtest.h>

#include <ostream>

// Names in failures as text, not as arrays of characters.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using platform::Status;
using tovo::FailureAdvice;
using tovo::MakerContact;

// The messages are just "x", so the expected lines can depend on nothing but the kind of the
// status.
TEST(FailureAdvice, EachKindHasItsCauseAndAction)
{
    const struct
    {
        Status cause;
        const char* causeLine;
        const char* action;
    } cases[] = {
        {Status::network("x"),
         "Vzrok: strežnika ni bilo mogoče doseči ali se je povezava z njim prekinila.",
         "Preverite povezavo z internetom in čez nekaj minut znova pritisnite »Začni«."},
        {Status::busy("x"),
         "Vzrok: podatke ali delovno mapo ta trenutek uporablja drug prenos ali program.",
         "Počakajte, da se drugi prenos konča, in čez nekaj minut znova pritisnite »Začni«."},
        {Status::loginRefused("x"),
         "Vzrok: strežnik je zavrnil uporabniško ime ali geslo za prenos.",
         "Pokličite svoj računovodski servis in preverite z njim kodo za prenos v nastavitvah."},
        {Status::noSpace("x"), "Vzrok: na disku ni dovolj prostora.",
         "Sprostite prostor na disku z izhodno mapo (na primer izbrišite stare arhive) in znova "
         "pritisnite »Začni«."},
        {Status::io("x"), "Vzrok: datoteke ni bilo mogoče prebrati ali zapisati.",
         "Preverite, ali je disk dosegljiv in ali lahko pišete v izhodno mapo, nato znova "
         "pritisnite »Začni«."},
        {Status::notFound("x"), "Vzrok: datoteka ali mapa, ki jo prenos potrebuje, ne obstaja.",
         "Preverite izbrane podatke in izhodno mapo v nastavitvah, nato znova pritisnite "
         "»Začni«."},
        {Status::badValue("x"), "Vzrok: nastavitve ali vsebine datoteke ni mogoče uporabiti.",
         "Preverite nastavitve za prenos in znova pritisnite »Začni«."},
        {Status::error("x"), "Vzrok: prenos se je ustavil zaradi napake.",
         "Znova pritisnite »Začni«; če se napaka ponovi, pokličite pomoč."},
    };
    for (const auto& c : cases) {
        // The number of the kind tells which row failed, as the rows have no names.
        SCOPED_TRACE(static_cast<int>(c.cause.kind()));
        // An empty maker is enough here: cause and action must come out complete without one, and
        // the contact has its own test below.
        const FailureAdvice advice = tovo::adviceFor(c.cause, {});
        EXPECT_EQ(advice.cause, QString::fromUtf8(c.causeLine));
        EXPECT_EQ(advice.action, QString::fromUtf8(c.action));
        // "Prijava" is the word of a refused login alone.
        EXPECT_EQ(advice.cause.contains("zavrnil"), c.cause.kind() == Status::Kind::LoginRefused);
    }
    // A run the person stopped needs no advice.
    const FailureAdvice stopped = tovo::adviceFor(Status::cancelled(), {"Izdelovalec", "", ""});
    EXPECT_TRUE(stopped.cause.isEmpty());
    EXPECT_TRUE(stopped.action.isEmpty());
    // The maker passed above has a name, so an empty contact comes from the cancelled status and
    // not from a lack of anyone to call.
    EXPECT_TRUE(stopped.contact.isEmpty());
}

TEST(FailureAdvice, TheContactNamesWhatInstallIniSets)
{
    const struct
    {
        // Keys and values as install.ini would hold them; a key left out stands for a setting that
        // is not there.
        std::map<std::string, std::string> install;
        const char* contact;
    } cases[] = {
        {{{"MakerName", "Vrn d.o.o."},
          {"MakerEmail", "pomoc@vrn.si"},
          {"MakerWebsite", "https://www.vrn.si/"}},
         "Pomoč: Vrn d.o.o., e-pošta pomoc@vrn.si, splet https://www.vrn.si/"},
        {{{"MakerEmail", "pomoc@vrn.si"}}, "Pomoč: e-pošta pomoc@vrn.si"},
        {{}, "Za pomoč pokličite svoj računovodski servis."},
    };
    for (const auto& c : cases) {
        // Goes through InstallSettings rather than filling MakerContact by hand, so the key names
        // are checked along with the text.
        const MakerContact maker =
            tovo::makerContactOf(tovo::InstallSettings::fromValues(c.install));
        // The status must be a real failure, since a cancelled one leaves the contact empty
        // whatever the maker is.
        EXPECT_EQ(tovo::adviceFor(Status::network("x"), maker).contact,
                  QString::fromUtf8(c.contact));
    }
}

// The parts come in a fixed order: the fixed text, the message of the status, an empty line, then
// cause, action and contact on a line each.
TEST(FailureAdvice, TheBoxTextPutsCauseAndActionUnderTheFixedText)
{
    const Status cause = Status::network("Prenos ni uspel v nobenem od 3 poskusov.");
    const FailureAdvice advice = tovo::adviceFor(cause, {"Vrn d.o.o.", "", ""});
    // Cause and action are taken from the advice itself, so a new wording has to be changed only
    // in the table of the first test. The contact is spelt out, as the maker has a name only.
    EXPECT_EQ(tovo::failureText("Prepis podatkov ni bil uspešen!", cause, advice),
              "Prepis podatkov ni bil uspešen!\nPrenos ni uspel v nobenem od 3 poskusov.\n\n" +
                  advice.cause + "\n" + advice.action + "\nPomoč: Vrn d.o.o.");
    // A failure told in its own words does not say them twice.
    const Status own = Status::loginRefused("Prijava na strežnik FTP ni uspela.");
    const FailureAdvice refused = tovo::adviceFor(own, {});
    // The fixed text equals the message of the status, so the line for the message is left out and
    // the empty line follows the fixed text directly. The contact is the general sentence, because
    // the maker is empty.
    EXPECT_EQ(tovo::failureText("Prijava na strežnik FTP ni uspela.", own, refused),
              "Prijava na strežnik FTP ni uspela.\n\n" + refused.cause + "\n" + refused.action +
                  "\n" + refused.contact);
}

} // namespace
