#pragma once

// Helpers of the application shell's tests: a per-test user environment (data, documents and
// configuration folders in a scratch folder) and a watcher that answers modal windows.

#include "support/TestPaths.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace apptest {

inline std::string ReadFile(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& name, const std::string& text) {
    std::ofstream f(name, std::ios::binary | std::ios::trunc);
    f << text;
}

// Points the per-user folders into a scratch folder for the life of the object:
// AppData = <scratch>data, documents = <scratch>home/Documents.
class TUserFolders {
public:
    TUserFolders() {
        Save("XDG_DATA_HOME");
        Save("XDG_CONFIG_HOME");
        Save("HOME");
        QDir().mkpath(QString::fromStdString(Home()));
        qputenv("HOME", QByteArray::fromStdString(scratch_.Path() + "home"));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(scratch_.Path() + "data"));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(scratch_.Path() + "config"));
    }
    ~TUserFolders() {
        for (const auto& [name, value, set] : saved_) {
            if (set)
                qputenv(name.c_str(), value);
            else
                qunsetenv(name.c_str());
        }
    }
    std::string Root() const { return scratch_.Path(); }
    std::string AppData() const { return scratch_.Path() + "data"; }
    std::string Home() const { return scratch_.Path() + "home"; }
    std::string Documents() const { return Home() + "/Documents"; }

private:
    void Save(const char* name) { saved_.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)}); }
    struct TSaved {
        std::string name;
        QByteArray value;
        bool set;
    };
    testsupport::ScratchDir scratch_;
    std::vector<TSaved> saved_;
};

// Answers each modal window that comes up while the object lives: handler gets the window and must
// close it. Records the message boxes it saw.
class TModalWatcher {
public:
    struct TBox {
        std::string title, text;
        QMessageBox::Icon icon;
    };

    // Without a handler, message boxes are closed with their escape (or default) button.
    explicit TModalWatcher(std::function<void(QWidget*)> handler = {}) : handler_(std::move(handler)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(10);
    }

    const std::vector<TBox>& Boxes() const { return boxes_; }
    int Handled() const { return handled_; }

private:
    void Poll() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) return;
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            boxes_.push_back({box->windowTitle().toStdString(), box->text().toStdString(), box->icon()});
            if (!handler_) {
                box->done(QMessageBox::Ok);
                ++handled_;
                return;
            }
        }
        if (handler_) {
            handler_(w);
            ++handled_;
        }
    }

    std::function<void(QWidget*)> handler_;
    QTimer timer_;
    std::vector<TBox> boxes_;
    int handled_ = 0;
};

// Records what the desktop is asked to open, for the schemes the desktop would open.
class TOpenedUrls : public QObject {
    Q_OBJECT
public:
    TOpenedUrls() {
        for (const char* s : {"http", "https", "file", "mailto"})
            QDesktopServices::setUrlHandler(s, this, "Open");
    }
    ~TOpenedUrls() override {
        for (const char* s : {"http", "https", "file", "mailto"})
            QDesktopServices::unsetUrlHandler(s);
    }
    std::vector<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls.push_back(url); }
};

} // namespace apptest
