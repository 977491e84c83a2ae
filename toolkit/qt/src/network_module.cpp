#include "network_module.h"

#include <QCoreApplication>
#include <QLibrary>
#include <utility>

namespace toolkit::qt {

namespace {

struct LoadedEntry {
    NetworkEntry entry = nullptr;
    std::string failure;
};

// Only the program's own directory is searched: a module found through the library path or the
// working directory could be anyone's.
LoadedEntry loadEntry() {
    QLibrary module(QCoreApplication::applicationDirPath() + QStringLiteral("/deskcar-network"));
    auto entry = reinterpret_cast<NetworkEntry>(module.resolve(networkEntryName));
    if (!entry)
        return {nullptr, module.errorString().toStdString()};
    // The servers it makes outlive any one call: the module stays until the process ends.
    return {entry, {}};
}

} // namespace

ListenResult listenTcpThroughModule(const ListenOn& where, TcpServer::Events events) {
    static const LoadedEntry loaded = loadEntry();
    if (!loaded.entry)
        return {nullptr, loaded.failure};
    ListenResult result;
    loaded.entry(where, events, result);
    return result;
}

} // namespace toolkit::qt
