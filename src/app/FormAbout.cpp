/*
 * Builds the About dialog. The constructor creates and lays out the labels and the OK button, then
 * FormCreate fills them from the application title, its home page address and the brand file.
 * ShowAboutWindow sizes the dialog, centres it with CentredOn and runs it modally.
 */
#include "app/FormAbout.h"

#include "app/AppStart.h"
#include "app/DesktopFuncs.h"
#include "app/HelpLinkFuncs.h"
#include "core/Brand.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

TFormAbout::TFormAbout(QWidget* parent) : QDialog(parent) {
    setObjectName("FormAbout");
    // Title bar with a close button only, with no minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    ImageIcon = new QLabel(this);
    ImageIcon->setObjectName("ImageIcon");
    LabelAppName = new QLabel(this);
    LabelAppName->setObjectName("LabelAppName");
    QFont big = LabelAppName->font();
    big.setBold(true);
    // Bold at 1.4 times the label's size; for example, 10 points becomes 14.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    LabelAppName->setFont(big);
    LabelVersion = new QLabel(this);
    LabelVersion->setObjectName("LabelVersion");
    LabelCopyright = new QLabel(this);
    LabelCopyright->setObjectName("LabelCopyright");
    LabelWeb = new QLabel(this);
    LabelWeb->setObjectName("LabelWeb");
    LabelWeb->setTextFormat(Qt::RichText);
    LabelWeb->setCursor(Qt::PointingHandCursor);
    // The link text is ignored, because LabelWebClick works the address out again from the title.
    connect(LabelWeb, &QLabel::linkActivated, this, [this] { LabelWebClick(); });
    LabelWarning = new QLabel(this);
    LabelWarning->setObjectName("LabelWarning");
    LabelWarning->setWordWrap(true);
    LabelWarning->setText("Warning: this program is protected by copyright law. Use it only to copy discs "
                          "that you own and that the law of your country allows you to copy. Copying discs "
                          "for others or for sale may be a crime.");
    ButtonOK = new QPushButton("OK", this);
    ButtonOK->setObjectName("ButtonOK");
    ButtonOK->setDefault(true);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* head = new QGridLayout;
    // The icon spans the four text rows in column 0 and is held at their top.
    head->addWidget(ImageIcon, 0, 0, 4, 1, Qt::AlignTop);
    head->addWidget(LabelAppName, 0, 1);
    head->addWidget(LabelVersion, 1, 1);
    head->addWidget(LabelCopyright, 2, 1);
    head->addWidget(LabelWeb, 3, 1);
    head->setHorizontalSpacing(16);
    head->setColumnStretch(1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(ButtonOK);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addSpacing(8);
    layout->addWidget(LabelWarning);
    layout->addLayout(bottom);
    // The fixed wrap width sets the dialog's width, and SetFixedSize keeps the dialog at its
    // layout's preferred size, so the user cannot resize it.
    LabelWarning->setFixedWidth(400);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    FormCreate();
}

void TFormAbout::FormCreate() {
    const QString title = QString::fromStdString(ApplicationTitle());
    setWindowTitle(QString("About %1").arg(title));
    ImageIcon->setPixmap(QApplication::windowIcon().pixmap(48, 48));
    LabelAppName->setText(title);
    const QString web = QString::fromStdString(HomePageURL(ApplicationTitle()));
    // Both the href and the visible text are HTML-escaped, so characters such as "&" or quotes in
    // the address cannot break the markup.
    LabelWeb->setText(QString("<a href=\"%1\">%2</a>").arg(web.toHtmlEscaped(), web.toHtmlEscaped()));
    const TBrandInfo brand = ReadBrandFile(BrandFileName());
    LabelVersion->setText(QString("Version %1").arg(QString::fromStdString(brand.Version)));
    LabelCopyright->setText(
        QString("Copyright \u00A9 %1. All rights reserved.").arg(QString::fromStdString(brand.Copyright)));
}

void TFormAbout::LabelWebClick() {
    ShellOpen(HomePageURL(ApplicationTitle()));
}

QPoint CentredOn(const QRect& owner, const QSize& size) {
    // Example: an owner at (100, 50) sized 800x600 and a 400x300 window give (100 + 200, 50 + 150)
    // = (300, 200).
    return {owner.left() + (owner.width() - size.width()) / 2,
            owner.top() + (owner.height() - size.height()) / 2};
}

void ShowAboutWindow(QWidget* mainWindow) {
    TFormAbout about(mainWindow);
    // Sizes the dialog to its contents first, so the centring uses its real size.
    about.adjustSize();
    // With no main window, the dialog keeps the position the window system gives it.
    if (mainWindow) about.move(CentredOn(QRect(mainWindow->pos(), mainWindow->size()), about.size()));
    about.exec();
}

} // namespace app
