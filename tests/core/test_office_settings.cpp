/*
 * Checks how an office's own settings are laid over the values of install.ini, and which place
 * wins for each key. The rule tests build layers in memory with layer(), pass them through
 * OfficeSettings::fromLayers and InstallSettings::overlayOffice, and then read the result through
 * the getters of InstallSettings. The trust tests write real office.ini files and go through
 * OfficeSettings::readFile instead. Those are built only where Q_OS_WIN is not defined, and they
 * skip unless run as root, since they hand files and folders to another user.
 */
#include "tovo/core/InstallSettings.h"
#include "tovo/core/OfficeSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <functional>
#include <vector>

namespace {

using tovo::InstallSettings;
using tovo::OfficeLayer;
using tovo::OfficeSettings;
using tovo::OfficeSource;

// The place text is made from the source's name, so layers of different sources carry different
// texts. The map is taken by value and moved, which lets a case pass a braced list.
OfficeLayer layer(OfficeSource source, std::map<QString, QString> values)
{
    OfficeLayer made;
    made.source = source;
    made.where = tovo::officeSourceName(source) + QStringLiteral(" place");
    made.values = std::move(values);
    return made;
}

// Which place gives OverdueDays: the strongest that gives it a value, whatever the order the
// places are read in; an empty value leaves the weaker place's.
TEST(OfficeSettingsRule, StrongestPlaceGivingAValueWins)
{
    struct Case
    {
        const char* name;
        std::vector<OfficeLayer> layers;
        const char* installValue; // install.ini's OverdueDays; nullptr: absent
        int days;
        // No value here means that no place gives the key, and officeOrigin must then be empty
        // too.
        std::optional<OfficeSource> source;
    };
    // Strength goes with the source, not with the position in the list: Policy stands last in one
    // case and first in another. With install.ini at 7, office.ini at 5, the installation at 4 and
    // the policy at 3, the result is 3. A 0 counts as a value and wins, while an empty text does
    // not.
    const std::vector<Case> cases = {
        {"install.ini alone", {}, "7", 7, OfficeSource::InstallFile},
        {"nothing anywhere", {}, nullptr, 0, std::nullopt},
        {"office.ini over install.ini",
         {layer(OfficeSource::OfficeFile, {{"OverdueDays", "5"}})},
         "7",
         5,
         OfficeSource::OfficeFile},
        {"installer over office.ini",
         {layer(OfficeSource::OfficeFile, {{"OverdueDays", "5"}}),
          layer(OfficeSource::Installation, {{"OverdueDays", "4"}})},
         "7",
         4,
         OfficeSource::Installation},
        {"policy over all, read last",
         {layer(OfficeSource::Installation, {{"OverdueDays", "4"}}),
          layer(OfficeSource::OfficeFile, {{"OverdueDays", "5"}}),
          layer(OfficeSource::Policy, {{"OverdueDays", "3"}})},
         "7",
         3,
         OfficeSource::Policy},
        {"empty policy value leaves office.ini's",
         {layer(OfficeSource::Policy, {{"OverdueDays", ""}}),
          layer(OfficeSource::OfficeFile, {{"OverdueDays", "5"}})},
         "7",
         5,
         OfficeSource::OfficeFile},
        {"office.ini without install.ini's key",
         {layer(OfficeSource::OfficeFile, {{"OverdueDays", "9"}})},
         nullptr,
         9,
         OfficeSource::OfficeFile},
        {"0 in policy turns install.ini's warning off",
         {layer(OfficeSource::Policy, {{"OverdueDays", "0"}})},
         "7",
         0,
         OfficeSource::Policy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> values;
        // A std::string must not be assigned a null pointer, so an absent value leaves the key out
        // of the map altogether.
        if (c.installValue)
            values["OverdueDays"] = c.installValue;
        InstallSettings install = InstallSettings::fromValues(values);
        // The overlay has to come before the getters are called, as they answer from the combined
        // values.
        install.overlayOffice(OfficeSettings::fromLayers(c.layers));
        const auto days = install.overdueDays();
        ASSERT_TRUE(days.ok()) << days.status().message();
        EXPECT_EQ(*days, c.days);
        const auto origin = install.officeOrigin(QStringLiteral("OverdueDays"));
        // Both sides must agree on having a value before either is dereferenced below.
        ASSERT_EQ(origin.has_value(), c.source.has_value());
        if (origin) {
            EXPECT_EQ(origin->source, *c.source);
        }
    }
}

// FailureMailTo, Proxy and UpdateOffer are in install.ini too and must be replaced; HealthCheckUrl
// and VERANT come from the office alone.
TEST(OfficeSettingsRule, EachOfficeKeyReachesItsSetting)
{
    InstallSettings install =
        InstallSettings::fromValues({{"FailureMailTo", "maker@example.invalid"},
                                     {"Proxy", "http://maker.invalid:8080"},
                                     {"UpdateOffer", "1"}});
    install.overlayOffice(OfficeSettings::fromLayers(
        {layer(OfficeSource::OfficeFile, {{"FailureMailTo", "office@example.invalid"},
                                          {"HealthCheckUrl", "https://hc.example.invalid/ping/abc"},
                                          {"Proxy", "none"},
                                          {"UpdateOffer", "0"},
                                          {"VERANT", "C:\\KARVEN"}})}));
    EXPECT_EQ(install.failureMailTo(), QStringLiteral("office@example.invalid"));
    EXPECT_EQ(install.healthCheckUrl().value(),
              QStringLiteral("https://hc.example.invalid/ping/abc"));
    // The word none from the office means a direct connection, even though install.ini names a
    // proxy.
    EXPECT_EQ(install.proxy().value().kind, platform::ProxyMode::Direct);
    EXPECT_FALSE(install.updateOffered());
    EXPECT_EQ(install.officeVerant(), QStringLiteral("C:\\KARVEN"));
    // Without the key updates are offered, so the false above can only come from the office's 0.
    EXPECT_TRUE(InstallSettings::fromValues({}).updateOffered());
}

// A bad value names the place it came from, not install.ini.
TEST(OfficeSettingsRule, BadValueNamesItsPlace)
{
    // install.ini is left empty, so both bad values can only have come from the policy layer. The
    // http address is refused here, while the https one in the test above is accepted.
    InstallSettings install = InstallSettings::fromValues({});
    install.overlayOffice(OfficeSettings::fromLayers({layer(
        OfficeSource::Policy, {{"OverdueDays", "veliko"}, {"HealthCheckUrl", "http://x"}})}));
    const auto days = install.overdueDays();
    ASSERT_FALSE(days.ok());
    EXPECT_NE(days.status().message().find("pravilnik skupine"), std::string::npos)
        << days.status().message();
    const auto url = install.healthCheckUrl();
    ASSERT_FALSE(url.ok());
    EXPECT_NE(url.status().message().find("pravilnik skupine"), std::string::npos);
}

#ifndef Q_OS_WIN

// office.ini files made as root; a case changes one thing that a user could have done.
class OfficeFileTrust : public testing::Test
{
protected:
    // Only root can give a file to another user, and the files made here must be root's to begin
    // with. A failed ASSERT or a skip in SetUp keeps the test body from running.
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "the files must belong to root";
        ASSERT_TRUE(dir.isValid());
        const passwd* nobody = getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        // Only the number is kept, because getpwnam returns storage that a later call may
        // overwrite.
        nobodyId = nobody->pw_uid;
        freshFolder();
    }

    // A new folder of root's, 0755, for the next office.ini.
    void freshFolder()
    {
        // The counter gives each call its own folder (etc-tovo-1, etc-tovo-2), so an owner or mode
        // changed by one case does not carry over to the next.
        folder = dir.filePath(QStringLiteral("etc-tovo-%1").arg(++made));
        ASSERT_TRUE(QDir().mkpath(folder));
        // The mode is set explicitly because the one mkpath gives depends on the umask.
        ASSERT_EQ(::chmod(folder.toLocal8Bit().constData(), 0755), 0);
    }

    // Writes one office key and two keys that the office may not set. It uses EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    QString writeOffice(const QString& path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Office]\r\nFailureMailTo=office@example.invalid\r\nScrambleSeed=0x1234\r\n"
                "ArchivePassword=00112233445566778899AABBCCDDEEFF00\r\n");
        f.close();
        // This resets the mode to 0644, so a case that wants another mode must change it after
        // this call.
        EXPECT_EQ(::chmod(path.toLocal8Bit().constData(), 0644), 0);
        return path;
    }

    QTemporaryDir dir;
    QString folder;
    uid_t nobodyId = 0;
    int made = 0;
};

// The two foreign keys do not spoil the file: each gets a note and the office's key is still read.
// The notes give the key names in capitals, whatever the spelling in the file.
TEST_F(OfficeFileTrust, RootsFileIsReadAndOnlyItsOfficeKeys)
{
    const OfficeLayer read = OfficeSettings::readFile(writeOffice(folder + "/office.ini"));
    EXPECT_EQ(read.values.size(), 1u);
    EXPECT_EQ(read.values.at("FailureMailTo"), QStringLiteral("office@example.invalid"));
    ASSERT_EQ(read.notes.size(), 2);
    EXPECT_TRUE(read.notes.join(' ').contains("SCRAMBLESEED"))
        << read.notes.join(' ').toStdString();
    EXPECT_TRUE(read.notes.join(' ').contains("ARCHIVEPASSWORD"));

    // Nothing but the office's key reaches the settings.
    InstallSettings install = InstallSettings::fromValues({{"ScrambleSeed", "7"}});
    install.overlayOffice(OfficeSettings::fromLayers({read}));
    EXPECT_EQ(install.failureMailTo(), QStringLiteral("office@example.invalid"));
    // The seed is 7 in install.ini and 0x1234 in office.ini, so finding 0x1234 in the message
    // would show that the office's seed had got through.
    EXPECT_EQ(install.scrambleKey().status().message().find("0x1234"), std::string::npos);
}

// Having no office.ini is normal and stays silent, unlike a refused file, which leaves one note.
TEST_F(OfficeFileTrust, MissingFileGivesNothingAndNoNote)
{
    const OfficeLayer read = OfficeSettings::readFile(folder + "/office.ini");
    EXPECT_TRUE(read.values.empty());
    EXPECT_TRUE(read.notes.isEmpty());
}

TEST_F(OfficeFileTrust, FileAUserCouldHaveWrittenIsRefused)
{
    struct Case
    {
        const char* name;
        // Run inside the loop, after freshFolder, so that it sees the folder of its own case and
        // not the one that existed when the table was built.
        std::function<QString()> make; // the path to read
        const char* why;
    };
    const auto path = [](const QString& p) { return p.toLocal8Bit(); };
    const std::vector<Case> cases = {
        {"file owned by a user",
         [&] {
             const QString f = writeOffice(folder + "/office.ini");
             EXPECT_EQ(::chown(path(f).constData(), nobodyId, 0), 0);
             return f;
         },
         "lasti"},
        {"file open to the group",
         [&] {
             const QString f = writeOffice(folder + "/office.ini");
             // Adds group write to the 0644 set by writeOffice; the next case adds write for
             // others instead.
             EXPECT_EQ(::chmod(path(f).constData(), 0664), 0);
             return f;
         },
         "drugi"},
        {"file open to all",
         [&] {
             const QString f = writeOffice(folder + "/office.ini");
             EXPECT_EQ(::chmod(path(f).constData(), 0646), 0);
             return f;
         },
         "drugi"},
        {"folder owned by a user",
         [&] {
             // The file stays root's with mode 0644, but the owner of a folder can replace the
             // files in it, so the folder's owner counts as well.
             EXPECT_EQ(::chown(path(folder).constData(), nobodyId, 0), 0);
             return writeOffice(folder + "/office.ini");
         },
         "lasti"},
        {"folder open to the group",
         [&] {
             EXPECT_EQ(::chmod(path(folder).constData(), 0775), 0);
             return writeOffice(folder + "/office.ini");
         },
         "drugi"},
        {"link to a user's file",
         [&] {
             // The target file and the link's folder both belong to root; only the target's folder
             // is the other user's. The refusal therefore shows that the check looks at where the
             // link leads.
             const QString own = folder + "-own";
             EXPECT_TRUE(QDir().mkpath(own));
             EXPECT_EQ(::chown(path(own).constData(), nobodyId, 0), 0);
             const QString target = writeOffice(own + "/office.ini");
             const QString link = folder + "/office.ini";
             EXPECT_EQ(::symlink(path(target).constData(), path(link).constData()), 0);
             return link;
         },
         "lasti"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshFolder();
        const OfficeLayer read = OfficeSettings::readFile(c.make());
        EXPECT_TRUE(read.values.empty());
        // A refusal gives exactly one note; the ASSERT also protects the calls to first() below.
        ASSERT_EQ(read.notes.size(), 1);
        EXPECT_TRUE(read.notes.first().contains(QString::fromUtf8(c.why)))
            << read.notes.first().toStdString();
        EXPECT_TRUE(read.notes.first().contains("ne upošteva")) << read.notes.first().toStdString();
    }
}

#endif

} // namespace
