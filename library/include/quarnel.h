/*
 * QUARNEL: access library for the Plovix USB adapter (I2C, SPI, GPIO, PWM,
 * ADC, trigger input).
 *
 * Every export takes scalar arguments and caller-owned buffers and returns
 * one byte: non-zero for success. The open operations return a device index
 * (NO_DEVICE when nothing was opened), TAQIO_GetSerialNo a device state,
 * TAQIO_GetMaxNumofDev the number of table slots and TAQIO_GetDevicePath a
 * pointer into the library's own device table.
 *
 * The device table is shared by every process of the same user that loads
 * the library with the same device directory (environment variable
 * QUARNEL_DEVICE_DIR). A device handle recorded in it belongs to the process
 * that opened the device.
 */
#ifndef QUARNEL_H
#define QUARNEL_H

#include <stdbool.h>
#include <stdint.h>

#if defined(QUARNEL_BUILDING_LIBRARY)
#define QUARNEL_API __attribute__((visibility("default")))
#else
#define QUARNEL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Device table */
#define MAX_DEVICES 10
#define NO_DEVICE 255
#define SERIAL_NO_LEN 10
#define DEVICE_PATH_SIZE 256

/* DeviceState: a table slot's state, also the result of TAQIO_GetSerialNo */
#define DEV_NONE 0
#define DEV_EXIST_UNOPENED 1
#define DEV_OPENED 2

/* Hot-plug events */
#define USB_PLUGGED 0x80
#define USB_REMOVED 0x00

/* TrigEvent: bits 0-7 the event code, bits 8-15 the byte count of SPI data */
#define TRIG_EVENT_TRIGGERED 0xAA
#define TRIG_EVENT_SPI_DATA 0xB1

/* TrigEdge */
#define TRIG_EDGE_RISING 0
#define TRIG_EDGE_FALLING 1

/* Module bytes (byte 0 of every frame) */
#define MOD_I2C 0x81
#define MOD_SPI 0x82
#define MOD_AUX 0x83
#define MOD_GPIO 0x85
#define MOD_ADC 0x86
#define MOD_PWM 0x87
#define MOD_CE 0x8D
#define MOD_TRIG 0x8E
#define MOD_SYS 0x8F

/* Sub-commands (byte 1 of every frame) */
#define SUB_READ 0x10
#define SUB_WRITE 0x11
#define SUB_SET_CONFIG 0x12
#define SUB_GET_CONFIG 0x13
#define SUB_RESET 0x14
#define SUB_GET_VERSION 0x15
#define SUB_AUTO_ADDRESS 0x16
#define SUB_TEST 0x17
#define SUB_START 0x20
#define SUB_STOP 0x21
#define SUB_UPDATE_SECTOR 0x22
#define SUB_WORK_MODE 0x23

/* Work modes */
#define WORK_MODE_UPGRADE 1
#define WORK_MODE_NORMAL 2

/* Time-out units in ms; a bulk transfer of n bytes waits unit * (n / 64 + 1) */
#define DEFAULT_TIMEOUT_MS 200
#define CONTROL_WAIT_MS 200
#define PIN_WAIT_UNIT_MS 500
#define ADC_REPLY_WAIT_UNIT_MS 2000
#define WORK_MODE_SEND_WAIT_UNIT_MS 200
#define WORK_MODE_ANSWER_WAIT_UNIT_MS 2000
#define SECTOR_SEND_WAIT_UNIT_MS 200
#define SECTOR_ANSWER_WAIT_UNIT_MS 10000

/* SpiConfigByte: bits 0-3 clock-rate index, bits 4-5 mode, bit 7 slave */
#define SPI_SLAVE 0x80

/* PWM: bit 7 of the reported channel count */
#define PWM_RUNNING 0x80

/* EepromChipType: 0 "24C01" ... 12 "24C4096"; 13 is a 256-byte-page type */
#define EEPROM_CHIP_TYPES 14

/* Versions */
#define VERSION_LIBRARY 0
#define VERSION_DRIVER 1
#define VERSION_FIRMWARE 2
#define VERSION_TEXT_SIZE 50
#define LIBRARY_VERSION_TEXT "PLOVIX_DLL_M00.10"

/* Firmware sectors */
#define FIRMWARE_SECTOR_SIZE 512
#define SECTOR_FRAME_SIZE 517
#define UPDATE_OK 0
#define UPDATE_INVALID_COMMAND 1
#define UPDATE_CRC_ERROR 2
#define UPDATE_ERASE_FAILED 4

typedef uint32_t TrigEvent;
typedef uint32_t PackedTimeouts; /* read unit bits 0-15, write unit bits 16-31 */

/* Called on the library's hot-plug thread; the result is ignored. */
typedef bool (*USBNotifyCallback)(uint8_t deviceIndex, uint32_t event);
/* Called on the device's trigger thread; the result is ignored. */
typedef bool (*TrigNotifyCallback)(uint8_t deviceIndex, TrigEvent event);

/* Device table, open and close */
QUARNEL_API uint8_t TAQIO_OpenDevice(void);
QUARNEL_API uint8_t TAQIO_OpenDeviceByNumber(const char *serialNo);
QUARNEL_API bool TAQIO_CloseDevice(uint8_t deviceIndex);
QUARNEL_API bool TAQIO_CloseDeviceByNumber(const char *serialNo);
QUARNEL_API uint8_t TAQIO_GetMaxNumofDev(void);
QUARNEL_API uint8_t TAQIO_GetSerialNo(uint8_t deviceIndex, char *serialNo);
QUARNEL_API const char *TAQIO_GetDevicePath(uint8_t deviceIndex);

/* Notification */
QUARNEL_API bool TAQIO_SetUSBNotify(uint8_t enableLog, USBNotifyCallback usbNotify);

/* Reset and work mode */
QUARNEL_API bool TAQIO_ResetDevice(uint8_t deviceIndex, uint8_t module);
QUARNEL_API bool TAQIO_GetWorkMode(uint8_t deviceIndex, uint8_t *workMode);

/* I2C and EEPROM */
QUARNEL_API bool TAQIO_I2cSetConfig(uint8_t deviceIndex, uint8_t slaveAddress, uint8_t rateIndex,
                                    uint32_t timeouts);
QUARNEL_API bool TAQIO_I2cAutoGetAddress(uint8_t deviceIndex, uint8_t *slaveAddress);
QUARNEL_API bool TAQIO_I2cGetConfig(uint8_t deviceIndex, uint8_t *slaveAddress, uint8_t *rateIndex,
                                    uint32_t *timeouts);
QUARNEL_API bool TAQIO_I2cRead(uint8_t deviceIndex, uint8_t slaveAddress, const uint8_t *cmd,
                               uint8_t cmdLen, uint8_t *buffer, uint16_t dataLen);
QUARNEL_API bool TAQIO_I2cWrite(uint8_t deviceIndex, uint8_t slaveAddress, const uint8_t *cmd,
                                uint8_t cmdLen, const uint8_t *data, uint16_t dataLen);
QUARNEL_API bool TAQIO_I2cReadEEProm(uint8_t deviceIndex, uint8_t slaveAddress, uint8_t chipType,
                                     uint32_t memAddress, uint8_t *buffer, uint16_t dataLen);
QUARNEL_API bool TAQIO_I2cWriteEEProm(uint8_t deviceIndex, uint8_t slaveAddress, uint8_t chipType,
                                      uint32_t memAddress, const uint8_t *data, uint16_t dataLen);

/* SPI */
QUARNEL_API bool TAQIO_SPISetConfig(uint8_t deviceIndex, uint8_t spiConfig, uint32_t timeouts);
QUARNEL_API bool TAQIO_SPIGetConfig(uint8_t deviceIndex, uint8_t *spiConfig, uint32_t *timeouts);
QUARNEL_API bool TAQIO_SPITest(uint8_t deviceIndex, const uint8_t *txData, uint8_t *rxData,
                               uint8_t testLen);
QUARNEL_API bool TAQIO_SPIRead(uint8_t deviceIndex, const uint8_t *cmd, uint8_t cmdLen,
                               uint8_t *buffer, uint16_t dataLen);
QUARNEL_API bool TAQIO_SPIWrite(uint8_t deviceIndex, const uint8_t *cmd, uint8_t cmdLen,
                                const uint8_t *data, uint16_t dataLen);

/* Trigger */
QUARNEL_API bool TAQIO_SetTrigNotify(uint8_t deviceIndex, TrigNotifyCallback trigNotify);
QUARNEL_API bool TAQIO_TrigSetConfig(uint8_t deviceIndex, uint8_t edge);
QUARNEL_API bool TAQIO_TrigGetConfig(uint8_t deviceIndex, uint8_t *edge);
QUARNEL_API bool TAQIO_WaitForTrig(uint8_t deviceIndex);
QUARNEL_API bool TAQIO_ExitTrig(uint8_t deviceIndex);

/* GPIO, chip enable, PWM and ADC */
QUARNEL_API bool TAQIO_SetGPIOConfig(uint8_t deviceIndex, uint8_t direction);
QUARNEL_API bool TAQIO_GetGPIOConfig(uint8_t deviceIndex, uint8_t *direction);
QUARNEL_API bool TAQIO_SetCE(uint8_t deviceIndex, uint8_t enable);
QUARNEL_API bool TAQIO_GetCE(uint8_t deviceIndex, uint8_t *ceState);
QUARNEL_API bool TAQIO_GPIOWrite(uint8_t deviceIndex, uint8_t value, uint8_t inputMask);
QUARNEL_API bool TAQIO_GPIORead(uint8_t deviceIndex, uint8_t *value);
QUARNEL_API bool TAQIO_GetPWMConfig(uint8_t deviceIndex, uint8_t *frequencyIndex,
                                    uint8_t *channelCount, uint16_t duty[4]);
QUARNEL_API bool TAQIO_SetPWMConfig(uint8_t deviceIndex, uint8_t frequencyIndex,
                                    uint8_t channelCount, const uint16_t duty[4]);
QUARNEL_API bool TAQIO_StartPWM(uint8_t deviceIndex);
QUARNEL_API bool TAQIO_StopPWM(uint8_t deviceIndex);
QUARNEL_API bool TAQIO_GetADCConfig(uint8_t deviceIndex, uint8_t *channelMask, uint8_t inputs[4]);
QUARNEL_API bool TAQIO_SetADCConfig(uint8_t deviceIndex, uint8_t channelMask,
                                    const uint8_t inputs[4]);
QUARNEL_API bool TAQIO_ADCRead(uint8_t deviceIndex, uint16_t *samples, uint16_t sampleCount);

/* Versions and firmware sectors */
QUARNEL_API bool TAQIO_GetVersion(uint8_t deviceIndex, uint8_t versionKind, char *versionText);
QUARNEL_API bool TAQIO_UpdateSector(uint8_t deviceIndex, uint8_t sector, const uint8_t *sectorData,
                                    uint8_t *status);

#ifdef __cplusplus
}
#endif

#endif /* QUARNEL_H */
