#include "app/DesktopFuncs.h"

#include "app/AppStart.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

namespace app {

void ShellOpen(const std::string& target) {
    if (target.empty()) return;
    const QString t = QString::fromStdString(target);
    // An address with a scheme ("https:", "mailto:", "file:") goes as it is; anything else is a path.
    const QUrl url(t, QUrl::StrictMode);
    if (url.isValid() && url.scheme().size() > 1)
        QDesktopServices::openUrl(url);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(t).absoluteFilePath()));
}

void ShowErrorMessage(QWidget* parent, const std::string& text) {
    QMessageBox::critical(parent, QString::fromStdString(ApplicationTitle()), QString::fromStdString(text));
}

namespace {

// File types by name only. The stock provider reads the start of every file it lists to tell its
// type, and a read of a special file (such as /proc/kmsg) never returns: the dialog would hang.
class TNameOnlyIconProvider : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override { return info.isDir() ? "Folder" : "File"; }
};

// A folders-only dialog; the chosen folder, or empty when the user cancelled.
QString ChooseExistingFolder(QWidget* owner, const QString& title, const QString& start) {
    QFileDialog dialog(owner, title, start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    TNameOnlyIconProvider icons;
    dialog.setIconProvider(&icons);
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

} // namespace

bool BrowseForFolder(QWidget* owner, std::string& folder, const std::string& title, uint32_t /*flags*/,
                     const std::string& root) {
    const QString start = QString::fromStdString(folder.empty() ? root : folder);
    const QString chosen = ChooseExistingFolder(owner, QString::fromStdString(title), start);
    if (chosen.isEmpty()) return false;
    folder = chosen.toStdString();
    return true;
}

bool BrowseForDVDFolder(const std::string& title, const std::string& root, std::string& folder) {
    QString start = QString::fromStdString(folder);
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start.clear();
    else
        start = QFileInfo(start).absoluteFilePath();
    folder = start.toStdString();
    if (start.isEmpty()) start = QString::fromStdString(root);
    const QString chosen = ChooseExistingFolder(nullptr, QString::fromStdString(title), start);
    if (chosen.isEmpty()) return false;
    folder = IncludeBackslash(chosen.toStdString());
    return true;
}

} // namespace app
