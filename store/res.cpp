#include "store/res.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string_view>

#include "platform/files.h"

namespace {

// The entry of a resource folder whose name equals name without regard to case.
QString findEntry(const QString& folder, const QString& name) {
  const QDir dir(folder);
  if (!dir.exists()) return {};
  const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System,
                                            QDir::Name);
  if (entries.contains(name)) return name;
  for (const QString& entry : entries) {
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return entry;
  }
  return {};
}

// Writes bytes to file whole or not at all: under a fresh name in the same folder first, then
// renamed into place, so that no one ever sees a part of it under the final name. The rename
// replaces whatever has that name, a link included, without writing through it. On failure the
// fresh file goes and the final name is left as it was.
void WriteWhole(const std::filesystem::path& file, const QByteArray& bytes) {
  const auto fail = [&](const char* what, int error) {
    return std::runtime_error(std::string("Cannot ") + what + " \"" + file.string() + "\": " +
                              std::strerror(error));
  };
  std::filesystem::path temp;
  int fd = -1;
  std::random_device seed;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = file;
    temp += "." + std::to_string(::getpid()) + "-" + std::to_string(seed()) + ".partial";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 100)) throw fail("create", errno);
  }
  int error =
      platform::WriteAll(fd, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), file.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    throw fail("write", error);
  }
}

}  // namespace

void ExtractRes(const std::string& name, const std::string& type, const std::filesystem::path& file) {
  const QString qName = QString::fromStdString(name);
  const QString qType = QString::fromStdString(type);
  const QString typeFolder = qType.isEmpty() ? QString() : findEntry(QStringLiteral(":/"), qType);
  const QString entry = typeFolder.isEmpty() || qName.isEmpty()
                            ? QString()
                            : findEntry(QStringLiteral(":/") + typeFolder, qName);
  if (entry.isEmpty()) {
    throw std::runtime_error("The program carries no resource \"" + name + "\" of type \"" + type +
                             "\".");
  }
  const QString resourcePath = QStringLiteral(":/") + typeFolder + QLatin1Char('/') + entry;

  QByteArray bytes;
  {
    QFile resource(resourcePath);  // closed when it goes out of scope, on every path
    if (!resource.open(QIODevice::ReadOnly)) {
      throw std::runtime_error("Cannot read the resource \"" + name + "\" of type \"" + type +
                               "\": " + resource.errorString().toStdString());
    }
    bytes = resource.readAll();
    if (resource.error() != QFileDevice::NoError) {
      throw std::runtime_error("Cannot read the resource \"" + name + "\" of type \"" + type +
                               "\": " + resource.errorString().toStdString());
    }
  }

  WriteWhole(file, bytes);
}
