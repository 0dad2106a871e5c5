#pragma once
// The About box: the product, its version, the support address and the web address as
// links, and "OK".

#include <QDialog>

#include "app/Look.h"
#include "app/Shell.h"

class QLabel;

namespace app {

class TAboutFrm : public QDialog {
    Q_OBJECT
public:
    // Takes `look` at once (applyLook). The links open "mailto:" and the support address, and
    // the web address, through `open`.
    TAboutFrm(const Look& look, UrlOpener open, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    UrlOpener open_;
    QLabel* mailLink_ = nullptr;  // the support address
    QLabel* webLink_ = nullptr;   // the web address
};

}  // namespace app
