#include "desktop/ProcessSetup.h"

#include <QByteArray>
#include <QtGlobal>

namespace desktop {

void prepareProcess()
{
#ifdef Q_OS_WIN
    // Qt keeps the JIT stack of its regular expressions in a thread_local object. The MinGW
    // runtime frees a thread's thread_local storage before it runs that object's destructor,
    // so a worker thread that has matched a pattern (a QDir name filter is one) faults as it
    // ends. The fault is swallowed, but it leaves the runtime's lock of the thread keys
    // taken, and the program then never ends: after an update's download the installer would
    // wait for it. Without the JIT that object is never made; our patterns are short.
    qputenv("QT_ENABLE_REGEXP_JIT", QByteArrayLiteral("0"));
#endif
}

} // namespace desktop
