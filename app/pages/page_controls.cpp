#include "pages/page_controls.h"

#include <QByteArray>
#include <algorithm>
#include <climits>

#include "text/text_helpers.h"

namespace {

constexpr std::size_t DIGIT_AREA = 100;  // the 8-bit area a digit box is read into

}  // namespace

std::int32_t BoxValue(const QLineEdit* box) {
  char text[DIGIT_AREA];
  TextToAnsi(box->text(), text, sizeof text);
  return DecimalBoxValue(text);
}

CommandBytes ReadCommandBox(const QLineEdit* box) {
  const QByteArray text = box->text().toLatin1();
  CommandBytes command;
  command.even = text.size() % 2 == 0;
  command.empty = text.isEmpty();
  command.bytes.resize(static_cast<std::size_t>(text.size()) / 2 + 1);
  const std::uint32_t n =
      HexToBytes(text.constData(), static_cast<std::uint32_t>(text.size()), command.bytes.data());
  command.bytes.resize(n);
  command.memoryAddress = BytesToUInt(command.bytes.data(), n);
  return command;
}

// The editor takes at most INT32_MAX bytes per insert.
void AppendToEditor(TTessarel* editor, const std::uint8_t* data, std::uint32_t length) {
  std::uint32_t done = 0;
  while (done < length) {
    const std::uint32_t piece = std::min<std::uint32_t>(length - done, INT32_MAX);
    editor->InsertBuf(editor->GetBufSize(), data + done, static_cast<std::int32_t>(piece));
    done += piece;
  }
}
