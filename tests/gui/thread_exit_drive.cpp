// A worker thread that lists a folder through name filters, as the window's update lists its
// download folder, and then the program's own end: for the Windows check under Wine
// (tests/windows/test_programs.cpp).
//
// Under the MinGW runtime a thread's thread_local storage is freed before the destructors of
// its thread_local objects run. Qt's regular expressions keep their JIT stack in such an
// object, so a worker thread that matched a pattern could fault as it ended, and the fault
// left the program unable to end. desktop::prepareProcess, which every program calls first,
// turns the JIT off so that the object is never made. This program counts the thread_local
// destructors that the worker registers (the runtime's __cxa_thread_atexit, wrapped at
// link time): there must be none.
//
// Usage: gui_thread_exit FOLDER [--as-qt-starts]
// "--as-qt-starts" leaves prepareProcess out, to show that the count sees the object.
// Prints what the worker listed and the count. Exit code: 0 no destructor registered by the
// worker; 1 some were; 2 a command line it cannot use.

#include "desktop/ProcessSetup.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

std::thread::id mainThread;
std::atomic<int> workerRegistrations{0};

} // namespace

extern "C" int __real___cxa_thread_atexit(void (*destructor)(void*), void* object, void* module);

extern "C" int __wrap___cxa_thread_atexit(void (*destructor)(void*), void* object, void* module)
{
    if (std::this_thread::get_id() != mainThread)
        ++workerRegistrations;
    return __real___cxa_thread_atexit(destructor, object, module);
}

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--as-qt-starts") != 0)) {
        std::fputs("usage: gui_thread_exit FOLDER [--as-qt-starts]\n", stderr);
        return 2;
    }
    mainThread = std::this_thread::get_id();
    if (argc == 2)
        desktop::prepareProcess();
    QCoreApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QStringList listed;
    // The join waits until the thread has ended for the system as well.
    std::thread worker([&] {
        listed = QDir(folder).entryList({QStringLiteral("*.msi"), QStringLiteral("*.msi.part")},
                                        QDir::Files | QDir::Hidden);
    });
    worker.join();
    const int registered = workerRegistrations.load();
    std::printf("listed: %s\nthread_local destructors registered by the worker: %d\n",
                listed.join(QLatin1Char(' ')).toUtf8().constData(), registered);
    std::fflush(stdout);
    return registered == 0 ? 0 : 1;
}
