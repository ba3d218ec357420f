/*
 * Loads and saves the transfer settings kept in the Setup section of a data set's TOVO.INI. Both
 * public loads go through one shared routine, which asks a small typed reader for each key and
 * hands it the value to use when the file gives none. The loads differ in where those fallbacks
 * come from: the settings already in memory, or a fixed set. Saving turns each field back into
 * text and writes key by key until one fails. A new setting needs a line in both the shared load
 * and the save.
 */
#include "tovo/prepare/TransferSettings.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "tovo/prepare/DateValue.h"

#include <QDate>

namespace tovo {

namespace {

constexpr std::string_view kSection = "Setup";

class SettingsReader
{
public:
    explicit SettingsReader(const QString& path) : m_ini(path.toStdString()) {}

    QString text(std::string_view key, const QString& def) const
    {
        // Presence is tested apart from the value, so a key that stands in the file with nothing
        // after it still overrides def. The text is taken as UTF-8.
        if (!m_ini.hasKey(kSection, key)) {
            return def;
        }
        return QString::fromStdString(m_ini.readString(kSection, key));
    }

    // "1"/"0" as written; any integer text counts (not 0 is true), anything else is the
    // default.
    bool boolean(std::string_view key, bool def) const
    {
        const std::optional<int32_t> value =
            platform::parseInteger(m_ini.readString(kSection, key));
        return value ? *value != 0 : def;
    }

    TDateTime date(std::string_view key, TDateTime def) const
    {
        // Text that parseProgramDate rejects gives def, so a damaged date does not stop the load.
        const QString value = QString::fromStdString(m_ini.readString(kSection, key));
        return parseProgramDate(value).value_or(def);
    }

private:
    platform::IniFile m_ini;
};

// The default start date is computed when the key is read: 1 January of this year.
TDateTime firstOfThisYear()
{
    // Follows the system clock: a load on 15 March 2024 falls back to 1 January 2024, the same
    // file a year later to 1 January 2025.
    return fromQDate(QDate(QDate::currentDate().year(), 1, 1));
}

// The defaults of the keys whose absence means "keep" for the settings command and "reset"
// for a run.
struct KeptDefaults
{
    // Both loads fill this by position. Two neighbouring members of the same type swapped here or
    // in a list would still compile and give one key another's default.
    QString DS, Dest, Email;
    bool Mail, Message, Outlook, FTP;
    QString Servis, ID;
    bool AskDate, Kopiraj1, Kopiraj2;
};

// Both loads read the same keys in the same order; only the defaults of the first twelve
// keys differ.
void load(TransferSettings& s, const QString& path, const KeptDefaults& d)
{
    const SettingsReader in(path);
    s.DS = in.text("DS", d.DS);
    s.Dest = in.text("Dest", d.Dest);
    s.Email = in.text("Email", d.Email);
    s.Mail = in.boolean("Mail", d.Mail);
    s.Message = in.boolean("Message", d.Message);
    s.Outlook = in.boolean("Outlook", d.Outlook);
    s.FTP = in.boolean("FTP", d.FTP);
    s.Servis = in.text("Servis", d.Servis);
    s.ID = in.text("ID", d.ID);
    s.AskDate = in.boolean("AskDate", d.AskDate);
    s.Kopiraj1 = in.boolean("Kopiraj1", d.Kopiraj1);
    s.Kopiraj2 = in.boolean("Kopiraj2", d.Kopiraj2);
    s.Datumod = in.date("Datumod", firstOfThisYear());
    s.Doba = in.boolean("Doba", false);
    s.Racn = in.boolean("Racn", true);
    s.Stro = in.boolean("Stro", true);
    s.Ptnl = in.boolean("Ptnl", true);
    s.Mate = in.boolean("Mate", false);
    s.Orge = in.boolean("Orge", false);
    s.Ziro = in.boolean("Ziro", false);
    s.Mate = true;
    s.Vstr = in.boolean("Vstr", true);
    s.Vstr = true;
}

const char* flag(bool value)
{
    return value ? "1" : "0";
}

} // namespace

QString transferSettingsPath(const QString& skupno, const QString& userdir)
{
    // No separator is put between the two parts, so skupno must bring its own: "/data/" and "F1"
    // give "/data/F1/TOVO.INI" where the separator is a slash.
    return skupno + userdir + QLatin1Char(platform::kPathSeparator) + QStringLiteral("TOVO.INI");
}

void loadForSettingsCommand(TransferSettings& settings, const QString& path)
{
    const TransferSettings& c = settings;
    // The current values are copied into KeptDefaults before load assigns the first field of the
    // same object.
    load(settings, path,
         KeptDefaults{c.DS, c.Dest, c.Email, c.Mail, c.Message, c.Outlook, c.FTP, c.Servis, c.ID,
                      c.AskDate, c.Kopiraj1, c.Kopiraj2});
}

void loadForRun(TransferSettings& settings, const QString& path)
{
    // Nothing from the previous contents of settings is used, so values of a data set loaded
    // earlier cannot carry over into this run.
    load(settings, path,
         KeptDefaults{QString(), QString(), QString(), false, true, false, false, QString(),
                      QString(), true, true, false});
}

platform::Status saveTransferSettings(const TransferSettings& s, const QString& path)
{
    platform::IniFile out(path.toStdString());
    const std::pair<std::string_view, std::string> keys[] = {
        {"DS", s.DS.toStdString()},
        {"Dest", s.Dest.toStdString()},
        {"Email", s.Email.toStdString()},
        {"Mail", flag(s.Mail)},
        {"Outlook", flag(s.Outlook)},
        {"message", flag(s.Message)},
        {"Kopiraj1", flag(s.Kopiraj1)},
        {"Kopiraj2", flag(s.Kopiraj2)},
        {"Datumod", formatProgramDate(s.Datumod).toStdString()},
        {"FTP", flag(s.FTP)},
        {"servis", s.Servis.toStdString()},
        {"ID", s.ID.toStdString()},
        {"Doba", flag(s.Doba)},
        {"Ptnl", flag(s.Ptnl)},
        {"Stro", flag(s.Stro)},
        {"Racn", flag(s.Racn)},
        {"Mate", flag(s.Mate)},
        {"Vstr", flag(s.Vstr)},
        {"Orge", flag(s.Orge)},
        {"Ziro", flag(s.Ziro)},
        {"AskDate", flag(s.AskDate)},
    };
    // Keys are written in the order listed, and the first failure leaves the later ones unwritten.
    for (const auto& [key, value] : keys) {
        platform::Status status = out.writeString(kSection, key, value);
        if (!status) {
            // The error names the file the program formed, as the operator knows it.
            return platform::Status::error(platform::unableToWriteMessage(path.toStdString()));
        }
    }
    return {};
}

} // namespace tovo
