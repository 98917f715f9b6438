#include "dialogs/firmware_upgrade.h"

#include <unistd.h>

#include <QFile>
#include <array>
#include <string>

#include "files/load_file.h"

QString SectorStatusMessage(std::uint8_t status) {
  switch (status) {
    case UPDATE_INVALID_COMMAND:
      return QStringLiteral("Invalid command!");
    case UPDATE_CRC_ERROR:
      return QStringLiteral("CRC varify error!");
    case UPDATE_ERASE_FAILED:
      return QStringLiteral("Fail to erase sector!");
    default:
      return QStringLiteral("Unknown error!");
  }
}

FirmwareUpgrade::Result FirmwareUpgrade::Run(const QString& path) {
  Result result;
  // Only a regular file is an image. It is opened as a load opens its file,
  // without waiting, and checked once open: a pipe or device is refused also
  // when it takes the name between the look and the open.
  int fd = -1;
  std::uint64_t length = 0;
  std::string reason;
  QFile file;
  if (OpenLoadFile(QFile::encodeName(path).toStdString(), fd, length, reason) ==
          LoadOpen::kOpened &&
      !file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
    ::close(fd);
  if (!file.isOpen()) {
    result.message = QStringLiteral("File No Exist!");
    return result;
  }
  const QString incorrectSize = QStringLiteral("Incorrect file size!");
  const std::int64_t size = file.size();
  if (size % FIRMWARE_SECTOR_SIZE != 0 || size > FIRMWARE_FILE_MAX || size < kFirmwareFileMin) {
    result.message = incorrectSize;
    return result;
  }

  result.started = true;
  if (OnStart) OnStart();
  std::array<std::uint8_t, FIRMWARE_SECTOR_SIZE> sector{};
  for (int i = 0; i < FIRMWARE_SECTOR_COUNT; ++i) {
    // A file cut short since its size was checked ends the run: no byte
    // beyond it is sent as data.
    if (file.read(reinterpret_cast<char*>(sector.data()), sector.size()) !=
        static_cast<qint64>(sector.size())) {
      result.message = incorrectSize;
      return result;
    }
    if (i >= FIRMWARE_FIRST_SECTOR) {
      std::uint8_t status = UPDATE_OK;
      if (!TAQIO_UpdateSector(deviceIndex_, static_cast<std::uint8_t>(i), sector.data(), &status)) {
        result.message = QStringLiteral("System communitions error!");
        return result;
      }
      if (status != UPDATE_OK) {
        result.message = SectorStatusMessage(status);
        return result;
      }
    }
    if (OnSector) OnSector(i + 1);
  }
  result.message = QStringLiteral("Upgrade completed!");
  return result;
}
