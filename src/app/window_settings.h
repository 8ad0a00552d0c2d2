#pragma once
// The link settings as the settings page shows them: read into its
// controls at start, written from them once a link has opened.

#include <QCoreApplication>
#include <QString>

namespace Ui {
struct Tmainfrm;
}

namespace qn {

class StatusLine;

class WindowSettings {
    // Its words are the window's.
    Q_DECLARE_TR_FUNCTIONS(Tmainfrm)

  public:
    WindowSettings(Ui::Tmainfrm& ui, QString path);

    const QString& path() const { return path_; }
    // Fills the controls from the file. With no file, nothing is selected
    // and the status line says how to connect.
    void Load(StatusLine& status);
    // Writes the controls' link settings; a file that cannot be written
    // stays as it was and the settings page says why.
    void Save();

  private:
    Ui::Tmainfrm& ui_;
    QString path_;
};

}  // namespace qn
