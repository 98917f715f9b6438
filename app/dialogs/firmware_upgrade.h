#pragma once
// One firmware upgrade run: an image file's sectors 0 to 29 read in order,
// sectors 8 to 29 sent, each under its own number, to an adapter that runs
// its firmware loader. The library adds each sector's CRC; the adapter's
// status byte for each sector decides whether the run goes on.

#include <quarnel.h>

#include <QString>
#include <cstdint>
#include <functional>

inline constexpr int FIRMWARE_SECTOR_COUNT = 30;          // sectors a run walks
inline constexpr int FIRMWARE_FIRST_SECTOR = 8;           // first sector sent
inline constexpr std::int64_t FIRMWARE_FILE_MAX = 16384;  // largest image file
// Smallest image file: every sector a run walks comes from the file, so no
// sector beyond the image is sent and none is left out.
inline constexpr std::int64_t kFirmwareFileMin =
    std::int64_t{FIRMWARE_SECTOR_COUNT} * FIRMWARE_SECTOR_SIZE;

// The message for a sector status other than UPDATE_OK.
QString SectorStatusMessage(std::uint8_t status);

class FirmwareUpgrade {
 public:
  explicit FirmwareUpgrade(std::uint8_t deviceIndex) : deviceIndex_(deviceIndex) {}

  // The file passed its checks; sectors follow.
  std::function<void()> OnStart;
  // Sector `position` - 1 was read and, from FIRMWARE_FIRST_SECTOR on, accepted.
  std::function<void(int position)> OnSector;

  struct Result {
    QString message;       // the one message that ends the run
    bool started = false;  // OnStart ran
  };
  // Checks and sends the image file `path`; a refused file sends nothing.
  // The first failing sector ends the run, later sectors are not sent.
  Result Run(const QString& path);

 private:
  std::uint8_t deviceIndex_;
};
