#pragma once
// The flash programmer's tests: the SPI page with "Flash" checked and a
// W25Q16 without busy times on the adapter's SPI port.

#include <string>
#include <vector>

#include "flash/flash_programmer.h"
#include "spi_sim_fixture.h"
#include "test_bytes.h"

class FlashPageTest : public SpiPageTest {
 protected:
  void SetUp() override {
    SpiPageTest::SetUp();
    ASSERT_TRUE(firmware->AttachSpiFlash("W25Q16", false));
    form->CheckBox2->click();
    ASSERT_TRUE(form->CheckBox2->isChecked());
  }

  // "Do write" of `data` at the address bytes `address`.
  void Write(const char* address, const plovixsim::Bytes& data) {
    form->HexEdit5->setText(address);
    Put(form->Tessarel4, data);
    form->Button15Click();
  }

  // "Do read" of `length` bytes at the address bytes `address`.
  void Read(const char* address, const char* length) {
    form->HexEdit4->setText(address);
    form->Edit25->setText(length);
    form->Button12Click();
  }

  // A programmer of the window's device and configuration whose waits end
  // after `bound`.
  FlashProgrammer Programmer(std::chrono::milliseconds bound) {
    return FlashProgrammer(form->deviceIndex, form->flashConfig, seams, bound);
  }

  // The flash commands sent since the frames were last cleared.
  std::vector<std::string> SentCommands() const {
    std::vector<std::string> commands;
    for (const plovixsim::Bytes& frame : BulkFrames()) commands.push_back(FlashCommand(frame));
    return commands;
  }

  plovixsim::Bytes FlashBytes(std::uint32_t address, std::size_t length) const {
    const plovixsim::Bytes memory = firmware->FlashContents().value();
    return plovixsim::Bytes(memory.begin() + address, memory.begin() + address + length);
  }
};
