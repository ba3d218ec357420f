#include "tovo/core/TransferSettings.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "tovo/core/DateValue.h"
#include "tovo/core/InstallSettings.h"

#include <QDate>

#include <string_view>
#include <variant>

namespace tovo {

namespace {

constexpr std::string_view kSection = "Setup";

// What a key holds: a member of each kind.
using Member =
    std::variant<QString TransferSettings::*, bool TransferSettings::*, QDate TransferSettings::*>;

// How a key that the file lacks is read.
enum class WhenAbsent
{
    Fixed,            // the key's own default, for both loads
    KeptBySettingsCmd // the settings command keeps the current value; a run takes the default
};

struct Key
{
    std::string_view name; // as written; read without regard to case
    Member member;
    bool defaultValue = false; // of a flag; a text's default is empty, a date's 1 January
    WhenAbsent absent = WhenAbsent::Fixed;
};

constexpr WhenAbsent kKept = WhenAbsent::KeptBySettingsCmd;

// Written after the keys of the table, and only when set: an absent key leaves the warning to
// the installation's default, which may change later.
constexpr std::string_view kOverdueDaysKey = "OpozoriloDni";

// Every key of TOVO.INI, in the order the save writes them. "message" and "servis" are
// written in lower case and found as "Message" and "Servis" alike.
const Key kKeys[] = {
    {"DS", &TransferSettings::taxNumber, false, kKept},
    {"Dest", &TransferSettings::outputFolder, false, kKept},
    {"Email", &TransferSettings::email, false, kKept},
    {"Mail", &TransferSettings::mailArchive, false, kKept},
    {"Outlook", &TransferSettings::outlook, false, kKept},
    {"message", &TransferSettings::notifyAfterUpload, true, kKept},
    {"Kopiraj1", &TransferSettings::copyWhole, true, kKept},
    {"Kopiraj2", &TransferSettings::copyFromStartDate, false, kKept},
    {"Datumod", &TransferSettings::startDate},
    {"FTP", &TransferSettings::ftpUpload, false, kKept},
    {"servis", &TransferSettings::transferCode, false, kKept},
    {"ID", &TransferSettings::archiveId, false, kKept},
    {"Doba", &TransferSettings::deliveryNotes, false},
    {"Ptnl", &TransferSettings::travelOrders, true},
    {"Stro", &TransferSettings::costs, true},
    {"Racn", &TransferSettings::invoices, true},
    {"Mate", &TransferSettings::materials, false},
    {"Vstr", &TransferSettings::commonSettings, true},
    {"Orge", &TransferSettings::costCentres, false},
    {"Ziro", &TransferSettings::bankAccounts, false},
    {"AskDate", &TransferSettings::askEndDate, true, kKept},
};

// Both loads read the same keys; they differ only in what an absent kept key gives.
platform::Status load(TransferSettings& s, const QString& path, bool forSettingsCommand)
{
    const platform::Result<platform::IniValues> read = platform::IniFile(path.toStdString()).read();
    if (!read)
        return read.status();
    const platform::IniValues& ini = *read;
    for (const Key& key : kKeys) {
        const bool keep = forSettingsCommand && key.absent == kKept;
        std::visit(
            [&](auto member) {
                using Value = std::remove_reference_t<decltype(s.*member)>;
                Value& value = s.*member;
                if constexpr (std::is_same_v<Value, QString>) {
                    if (ini.hasKey(kSection, key.name))
                        value = QString::fromStdString(ini.readString(kSection, key.name));
                    else if (!keep)
                        value.clear();
                } else if constexpr (std::is_same_v<Value, bool>) {
                    // "1"/"0" as written; any integer text counts (not 0 is true), anything
                    // else is the default.
                    const std::optional<int32_t> read =
                        platform::parseInteger(ini.readString(kSection, key.name));
                    if (read)
                        value = *read != 0;
                    else if (!keep)
                        value = key.defaultValue;
                } else {
                    const QString text = QString::fromStdString(ini.readString(kSection, key.name));
                    // 30.12.1899 is written for "no date".
                    value = withoutDayZero(parseProgramDate(text).value_or(defaultStartDate()));
                }
            },
            key.member);
    }
    s.overdueDays.reset();
    const std::optional<int32_t> days =
        platform::parseInteger(ini.readString(kSection, kOverdueDaysKey));
    if (days && *days >= 0 && *days <= kMostOverdueDays)
        s.overdueDays = *days;
    s.materials = true;
    s.commonSettings = true;
    return {};
}

} // namespace

QDate defaultStartDate()
{
    return QDate(QDate::currentDate().year(), 1, 1);
}

QString transferSettingsPath(const QString& root, const QString& dataSet)
{
    return root + dataSet + QLatin1Char(platform::kPathSeparator) + QStringLiteral("TOVO.INI");
}

platform::Status loadForSettingsCommand(TransferSettings& settings, const QString& path)
{
    return load(settings, path, true);
}

platform::Status loadForRun(TransferSettings& settings, const QString& path)
{
    return load(settings, path, false);
}

platform::Status saveTransferSettings(const TransferSettings& s, const QString& path)
{
    platform::IniFile out(path.toStdString());
    for (const Key& key : kKeys) {
        const std::string value = std::visit(
            [&](auto member) -> std::string {
                const auto& field = s.*member;
                using Value = std::remove_cvref_t<decltype(field)>;
                if constexpr (std::is_same_v<Value, QString>)
                    return field.toStdString();
                else if constexpr (std::is_same_v<Value, bool>)
                    return field ? "1" : "0";
                else
                    return formatProgramDate(field).toStdString();
            },
            key.member);
        if (const platform::Status written = out.writeString(kSection, key.name, value); !written) {
            // The error names the file the program formed, as the operator knows it.
            if (written.kind() == platform::Status::Kind::BadValue)
                return platform::Status::badValue(platform::tooLargeMessage(path.toStdString()));
            return platform::Status::error(platform::unableToWriteMessage(path.toStdString()));
        }
    }
    if (s.overdueDays &&
        !out.writeString(kSection, kOverdueDaysKey, std::to_string(*s.overdueDays)))
        return platform::Status::error(platform::unableToWriteMessage(path.toStdString()));
    return {};
}

} // namespace tovo
