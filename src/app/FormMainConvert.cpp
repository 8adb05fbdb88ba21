// The main window's side of a conversion: the start, the refusal while converting, the view of the
// running job and the completion actions.

#include "DVDAddress.h"
#include "app/AppStart.h"
#include "app/FormLog.h"
#include "app/FormMain.h"
#include "app/FormProgress.h"
#include "app/FormatPanel.h"
#include "app/PreviewController.h"
#include "app/TitleCatalogue.h"
#include "core/AutoCrop.h"
#include "core/TitleTexts.h"
#include "core/UtilFuncs.h"
#include "core/globals.h"
#include "player/FFPlay.h"

#include <QMessageBox>
#include <QTreeWidget>

namespace app {

namespace {

QString Title() {
    return QString::fromStdString(ApplicationTitle());
}

} // namespace

bool TFormMain::CheckNotConverting() {
    if (!Converting) return false;
    QMessageBox::information(this, Title(), "Please stop converting first.");
    return true;
}

void TFormMain::ButtonConvertStartClick() {
    // An encrypted title is refused before anything starts (the plug-in would refuse it too).
    for (int row = 0; row < Catalogue->lvTitles->topLevelItemCount(); ++row) {
        const dvd::TTitleData* data = Catalogue->TitleData(row);
        if (data && Catalogue->lvTitles->topLevelItem(row)->checkState(0) == Qt::Checked &&
            (data->Title.Flags & DVD_TITLE_ENCRYPTED)) {
            QMessageBox::warning(this, Title(),
                                 QString("Title_%1 cannot be ripped. ").arg(row + 1, 2, 10, QChar('0')) +
                                     dvd::kEncryptedAdvice + " Then load the disc again.");
            return;
        }
    }
    FormatPanel->StoreFormatChoices();
    TJobRequest request;
    Catalogue->TickedTitleAddresses(request.Addresses);
    request.SourcePath = Catalogue->CurrentDVDPath();
    request.OutputFolder = GlobalVars.OutputFileDir;
    SetJobFormat(request, GlobalVars);
    KeepChosenTracks(request, GlobalVars);
    if (!request.Addresses.empty() && ChosenFormatCrops(GlobalVars)) {
        for (const std::string& line : ApplyPictureChoices(request, TCropChoice{}))
            if (formLog_ && !line.empty()) formLog_->AddLogLine(line);
    }
    request.BeforeStart = [this] { Preview->StopPreview(); };

    // One file per title: a run per title, one after another, each file named after its title.
    pendingRuns_.clear();
    if (GlobalVars.SeparateFiles && !request.Addresses.empty()) {
        for (const std::string& address : request.Addresses) {
            TJobRequest one = request;
            one.Addresses = {address};
            dvd::TDVDAddress parsed;
            pendingRuns_.emplace_back(std::move(one),
                                      dvd::ParseDVDAddress(address, parsed) ? parsed.Title : 0);
        }
        request = TakeNextRun();
    }
    if (StartRun(std::move(request))) {
        Converting = true;
        hide();
        if (formProgress_) {
            formProgress_->show();
            formProgress_->raise();
            formProgress_->activateWindow();
        }
    } else {
        pendingRuns_.clear();
    }
}

TJobRequest TFormMain::TakeNextRun() {
    auto [request, title] = std::move(pendingRuns_.front());
    pendingRuns_.erase(pendingRuns_.begin());
    request.OutputName = TitleFileName(request.SourcePath, title, request.Extension, request.OutputFolder);
    return request;
}

bool TFormMain::StartRun(TJobRequest request) {
    if (formProgress_) formProgress_->ResetFigures();
    switch (Job->Start(request)) {
    case TStartResult::Started:
        return true;
    case TStartResult::FolderError:
        QMessageBox::information(this, Title(), QString::fromStdString(Job->ErrorText()));
        return false;
    default: // nothing ticked, or the reason is in the log
        return false;
    }
}

void TFormMain::ReturnFromRun() {
    pendingRuns_.clear(); // a stop or an error ends the titles still to rip as well
    if (formProgress_) formProgress_->hide();
    show();
    raise();
    activateWindow();
    Converting = false;
}

void TFormMain::LogLine(const std::string& line) {
    if (formLog_) formLog_->AddLogLine(line);
}

void TFormMain::ShowFigures(const TProgressFigures& figures) {
    if (formProgress_) formProgress_->ShowFigures(figures);
}

void TFormMain::SetGauge(int percent) {
    if (formProgress_) formProgress_->SetGauge(percent);
}

void TFormMain::ShowTaskError(const std::string& message) {
    pendingRuns_.clear(); // the titles after a failed one are not ripped
    QMessageBox::warning(this, Title(), QString::fromStdString(message));
}

void TFormMain::RunEnded() {
    // One file per title: the next title follows while the progress window stays.
    while (!pendingRuns_.empty() && Converting)
        if (StartRun(TakeNextRun())) return;
    ReturnFromRun();
    ShowReadGaps();
    RunFinished();
}

void TFormMain::ShowReadGaps() {
    const std::vector<std::string> report = ReadGapsReport(Job->ReadGaps());
    if (report.empty()) return;
    QString text = "The rip is done, but parts of the disc could not be read.";
    QString details;
    for (size_t i = 0; i < report.size(); ++i)
        details += QString::fromStdString(report[i]).trimmed() + "\n";
    // Not waited for: the completion actions (a shutdown the user asked for) go on behind it.
    auto* box = new QMessageBox(QMessageBox::Warning, Title(), text + "\n\n" + details.trimmed(),
                                QMessageBox::Ok, this);
    box->setObjectName("ReadGapsBox");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

void TFormMain::RunFinished() {
    if (GlobalVars.PlayASoundWhenFinished) CompletionSound.Play(ProgramFolder + "sounds/done.wav");
    if (!GlobalVars.ShutDownWhenFinished) return;
    TFormShutdown shutdown(this);
    shutdown.adjustSize();
    shutdown.move(x() + (width() - shutdown.width()) / 2, y() + (height() - shutdown.height()) / 2);
    if (shutdown.exec() == QDialog::Accepted) ShutdownComputer(smShutdownPowerOff, PowerControl);
}

} // namespace app
