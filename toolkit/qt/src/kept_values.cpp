#include "kept_values.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cctype>

namespace toolkit::qt {

namespace {

// More than any value the program keeps: a larger file is not one it wrote.
constexpr qint64 largestValue = 256;

bool plainName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '-';
    });
}

// As the XDG base directory rules have it: a relative XDG_CONFIG_HOME is to be ignored.
QString folder() {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!config.isEmpty() && QDir::isAbsolutePath(config))
        return config + QStringLiteral("/deskcar");
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        return {};
    return home + QStringLiteral("/.config/deskcar");
}

} // namespace

std::optional<std::string> readKeptValue(const std::string& name) {
    const QString dir = folder();
    if (!plainName(name) || dir.isEmpty())
        return std::nullopt;
    const QString path = dir + QLatin1Char('/') + QString::fromStdString(name);
    // A device or a pipe put there could hold the start up; only a plain file is read.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > largestValue)
        return std::nullopt;
    return file.read(largestValue).toStdString();
}

bool writeKeptValue(const std::string& name, const std::string& value) {
    const QString dir = folder();
    if (!plainName(name) || dir.isEmpty() || !QDir().mkpath(dir))
        return false;
    // Whole or not at all: a program ended halfway leaves the last value, not half of one.
    QSaveFile file(dir + QLatin1Char('/') + QString::fromStdString(name));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = QByteArray::fromStdString(value);
    return file.write(bytes) == bytes.size() && file.commit();
}

} // namespace toolkit::qt
