#pragma once
// The causes that errno values and Win32 codes share, so that both tell one fault alike.
// For SystemError.cpp and SystemError_win.cpp only.

#include "platform/SystemError.h"

#include <string>

namespace platform::phrase {

inline constexpr const char* kNoSpace = "na disku ni dovolj prostora";
inline constexpr const char* kTooLarge = "datoteka je prevelika za ta disk";
inline constexpr const char* kMissing = "datoteka ali mapa ne obstaja";
inline constexpr const char* kDenied = "dostop ni dovoljen";
inline constexpr const char* kWriteProtected = "disk je zaščiten pred pisanjem";
inline constexpr const char* kInUse = "datoteko uporablja drug program";
inline constexpr const char* kNotAFolder = "del poti ni mapa, ampak datoteka";
inline constexpr const char* kAFolder = "na tem mestu je mapa, ne datoteka";
// Windows gives one code for both: a folder where a file is meant, a file where a folder is.
inline constexpr const char* kFolderOrFile =
    "na tem mestu je mapa namesto datoteke ali datoteka namesto mape";
inline constexpr const char* kExists = "datoteka s tem imenom že obstaja";
inline constexpr const char* kFolderNotEmpty = "mapa ni prazna";
inline constexpr const char* kLink = "na tem mestu je povezava na drugo datoteko";
inline constexpr const char* kNameTooLong = "ime ali pot je predolga";
inline constexpr const char* kBadName = "ime ali pot ni veljavna";
inline constexpr const char* kTooManyOpen = "odprtih je preveč datotek";
inline constexpr const char* kNoMemory = "zmanjkalo je pomnilnika";
inline constexpr const char* kDeviceError = "disk je javil napako pri branju ali pisanju";
inline constexpr const char* kOtherDisk = "datoteke ni mogoče premakniti na drug disk";
inline constexpr const char* kNoDevice = "disk ali naprava ni dosegljiva";
inline constexpr const char* kNetworkDrive = "omrežni disk ni dosegljiv";
inline constexpr const char* kNotReady = "disk ni pripravljen";

SystemCause cause(Status::Kind kind, const char* phrase, std::string detail);
// The cause of a code that has no phrase of its own: its number.
std::string unknown(long code);

} // namespace platform::phrase
