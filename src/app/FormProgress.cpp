#include "app/FormProgress.h"

#include "app/AppStart.h"

namespace app {

TFormProgress::TFormProgress(QWidget* parent) : QDialog(parent) {
    setObjectName("FormProgress");
    setWindowTitle(QString::fromStdString(ApplicationTitle()));
}

} // namespace app
