#include "store/res.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <stdexcept>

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

  QFile out(QString::fromStdString(file.string()));
  const auto fail = [&](const char* what) {
    return std::runtime_error(std::string("Cannot ") + what + " \"" + file.string() +
                              "\": " + out.errorString().toStdString());
  };
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw fail("create");
  if (out.write(bytes) != bytes.size()) throw fail("write");
  if (!out.flush()) throw fail("write");
  out.close();
  if (out.error() != QFileDevice::NoError) throw fail("write");
}
