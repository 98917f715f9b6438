#pragma once
// A main window under test: Qt offscreen, message boxes recorded instead of
// shown, file dialogs answered from a queue.

#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "app_test_support.h"
#include "main_form.h"

// Readable failure output for texts and lists of texts.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    form = std::make_unique<TMainForm>();
  }

  void TearDown() override { form.reset(); }

  // A file name with its path in the test's working directory.
  static QString InWorkDir(const QString& name) { return QDir::current().absoluteFilePath(name); }

  static std::vector<std::uint8_t> Contents(TTessarel* editor) {
    const std::uint8_t* data = editor->GetBuf();
    return {data, data + editor->GetBufSize()};
  }

  static void Put(TTessarel* editor, const std::vector<std::uint8_t>& bytes) {
    editor->Clear();
    editor->InsertBuf(0, bytes.data(), static_cast<std::int32_t>(bytes.size()));
  }

  UiRecorder seams;  // message boxes recorded, file dialogs answered from its queue
  std::unique_ptr<TMainForm> form;
};
