#pragma once
// A main window under test: Qt offscreen, message boxes recorded instead of
// shown, file dialogs answered from a queue.

#include "main_form.h"
#include "ui_seams.h"

#include <QApplication>
#include <QDir>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

// Readable failure output for texts and lists of texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

class RecordingSeams final : public UiSeams {
public:
    void ShowMessage(const QString& text) override { messages << text; }

    std::optional<QString> RunFileDialog(QWidget*, const FileDialogRequest& request) override
    {
        requests.push_back(request);
        if (answers.isEmpty())
            return std::nullopt;
        const QString answer = answers.takeFirst();
        if (answer.isNull())
            return std::nullopt;
        return answer;
    }

    QStringList messages;
    std::vector<FileDialogRequest> requests;
    QStringList answers;  // the names chosen in turn; a null QString: the user cancels
};

class FormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "plovixtool-test";
        static char* argv[] = {name, nullptr};
        // One application object for the process, never destroyed: Qt must
        // not be torn down among the static destructors at exit.
        if (QApplication::instance() == nullptr) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            new QApplication(argc, argv);
        }
        InstallUiSeams(&seams);
        form = std::make_unique<TMainForm>();
    }

    void TearDown() override
    {
        form.reset();
        InstallUiSeams(nullptr);
    }

    // A file name with its path in the test's working directory.
    static QString InWorkDir(const QString& name) { return QDir::current().absoluteFilePath(name); }

    static std::vector<std::uint8_t> Contents(TTessarel* editor)
    {
        const std::uint8_t* data = editor->GetBuf();
        return {data, data + editor->GetBufSize()};
    }

    static void Put(TTessarel* editor, const std::vector<std::uint8_t>& bytes)
    {
        editor->Clear();
        editor->InsertBuf(0, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    }

    RecordingSeams seams;
    std::unique_ptr<TMainForm> form;
};
