#include "files/sample_file.h"

#include <sys/stat.h>

#include <QFile>
#include <QStringList>

#include "files/raw_file.h"
#include "widgets/ui_seams.h"

QString SampleFileName(const QString& chosenName) { return chosenName + QStringLiteral(".txt"); }

QByteArray SampleFileBytes(const QString& memoText) {
  QByteArray bytes;
  // Splitting an empty text would still yield one empty line, and so a stray CR LF.
  if (memoText.isEmpty()) return bytes;
  // Empty parts are kept: "a\n" becomes "a\r\n\r\n".
  for (const QString& line : memoText.split(QLatin1Char('\n')))
    bytes += line.toLocal8Bit() + QByteArrayLiteral("\r\n");
  return bytes;
}

SampleSaveResult SaveSampleFile(UiSeams& seams, const QString& chosenName,
                                const QString& memoText) {
  const QString name = SampleFileName(chosenName);
  const QByteArray localName = QFile::encodeName(name);
  // Any entry of that name counts, a dangling link included: writing would replace what it names.
  struct stat info {};
  if (::lstat(localName.constData(), &info) == 0 &&
      !seams.AskYesNo(QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(name)))
    return SampleSaveResult::kDeclined;
  const QByteArray bytes = SampleFileBytes(memoText);
  const FileWriteResult result = WriteFileBytes(
      localName.toStdString(), reinterpret_cast<const std::uint8_t*>(bytes.constData()),
      static_cast<std::size_t>(bytes.size()));
  if (result.written) return SampleSaveResult::kWritten;
  seams.ShowMessage(QStringLiteral("Cannot create file \"%1\". %2")
                        .arg(name, QString::fromLocal8Bit(result.reason.c_str())));
  return SampleSaveResult::kFailed;
}
