/*
 * A dialog that fetches the page of changes for FProduto and FVersao from the update service the
 * first time it is shown, and displays it in a text browser. The request runs as an UpdateWorker
 * job that fills page_. Its completion shows page_ as HTML, or on failure the exception's text as
 * plain text, and it sets loaded_ in both cases. FProduto and FVersao must be set before the first
 * show, because the address is built then.
 */
#include "update/ui/HistoryWindow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "lang/Translate.h"
#include "platform/ErrorDisplay.h"
#include "update/HttpClient.h"
#include "update/UpdateProcedure.h"
#include "update/UpdateService.h"
#include "update/UpdateWorker.h"

namespace zt {

TFrmHistoricoAtualizacoesSemBanco::TFrmHistoricoAtualizacoesSemBanco(std::string baseUrl,
                                                                     QWidget* parent)
    : QDialog(parent),
      baseUrl_(std::move(baseUrl)),
      http_(std::make_unique<HttpClient>()),
      worker_(std::make_unique<UpdateWorker>()) {
    setObjectName("FrmHistoricoAtualizacoesSemBanco");
    setWindowTitle(QString::fromUtf8("Histórico de Atualizações"));
    setFixedSize(684, 462);
    // Both the connection and each read may wait for the same 60 s as the update window's
    // transfers.
    http_->ConnectTimeout = UpdateProcedure::kNoByteTimeoutMs;
    http_->ReadTimeout = UpdateProcedure::kNoByteTimeoutMs;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    webHistoricoAtualizacoes = new QTextBrowser(this);
    webHistoricoAtualizacoes->setObjectName("webHistoricoAtualizacoes");
    webHistoricoAtualizacoes->setContextMenuPolicy(Qt::NoContextMenu);
    // Links leave for the desktop's browser; the page itself stays.
    webHistoricoAtualizacoes->setOpenExternalLinks(true);
    layout->addWidget(webHistoricoAtualizacoes, 1);

    auto* panel = new QWidget(this);
    panel->setObjectName("Panel1");
    panel->setFixedHeight(35);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(6, 4, 6, 4);
    row->addStretch();
    BSair = new QPushButton("Sair", panel);
    BSair->setObjectName("BSair");
    BSair->setAutoDefault(false);
    row->addWidget(BSair);
    layout->addWidget(panel);
    connect(BSair, &QPushButton::clicked, this, Guard([this] { BSairClick(); }));
    Guarded([this] { TranslateForm(this); });
}

TFrmHistoricoAtualizacoesSemBanco::~TFrmHistoricoAtualizacoesSemBanco() {
    // The request is cancelled before the worker is released, so a Get still under way is stopped
    // first; both the job and its completion capture this.
    http_->Cancel();
    worker_.reset();
}

void TFrmHistoricoAtualizacoesSemBanco::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example a restore after minimising,
    // and start no fetch.
    if (!event->spontaneous()) Guarded([this] { FormShow(); });
}

void TFrmHistoricoAtualizacoesSemBanco::FormShow() {
    // Only one fetch happens over the dialog's life, even when it is hidden and shown again.
    if (requested_) return;
    requested_ = true;
    const std::string url = HistoryUrl(baseUrl_, FProduto, FVersao);
    worker_->Run([this, url] { page_ = http_->Get(url); },
                 [this](std::exception_ptr error) {
                     if (!error) {
                         webHistoricoAtualizacoes->setHtml(QString::fromUtf8(page_));
                     } else {
                         // Shown in the page, where a browser shows its errors.
                         webHistoricoAtualizacoes->setPlainText(
                             QString::fromStdString(ExceptionText(error)));
                     }
                     // The flag is set on error as well, so Loaded means the page or its error is
                     // on screen, not that the fetch succeeded.
                     loaded_ = true;
                 });
}

}  // namespace zt
