#pragma once
// Sample text files of the ADC "Raw data" memo: every line followed by CR LF,
// nothing before the first line (no BOM), in the local 8-bit encoding,
// written under the name the user chose with ".txt" appended, always.

#include <QByteArray>
#include <QString>

class UiSeams;

// The name a sample file chosen as `chosenName` is written under: "run1"
// gives "run1.txt", "run.txt" gives "run.txt.txt".
QString SampleFileName(const QString& chosenName);

// The file's bytes for a memo text of lines separated by '\n'; an empty
// text has no line and gives no byte.
QByteArray SampleFileBytes(const QString& memoText);

enum class SampleSaveResult {
  kWritten,   // the file holds the memo's lines
  kDeclined,  // the user would not replace an existing file; nothing written
  kFailed,    // the message was shown; a file replaced is as it was, nothing new stays behind
};

// Saves the memo's text under SampleFileName(chosenName). The save dialog
// asked only about the chosen name, so an existing file of the written name
// is replaced only after a "Yes" through `seams`. A file that cannot be
// created or written is reported through `seams` as
// "Cannot create file "<written name>". <the system's reason>".
SampleSaveResult SaveSampleFile(UiSeams& seams, const QString& chosenName, const QString& memoText);
