#include "update/StartupUpdateCheck.h"

#include "platform/ErrorDisplay.h"
#include "platform/EventLog.h"
#include "update/UpdateService.h"

namespace zt {

StartupUpdateCheck::StartupUpdateCheck(const std::string& url, const std::string& runningVersion,
                                       std::function<void(const std::string&)> offer) {
    http_.ConnectTimeout = kConnectTimeoutMs;
    http_.RequestTimeout = kRequestTimeoutMs;
    worker_.Run([this, url] { reply_ = http_.Get(url); },
                [this, runningVersion, offer = std::move(offer)](std::exception_ptr error) {
                    // No network, a server error, a time-out: start-up goes
                    // on as if there were no update; only the log says why.
                    if (error) {
                        LogEvent(VersionQueryFailedLogLine(ExceptionText(error)));
                        return;
                    }
                    LogEvent(VersionQueryLogLine(reply_, runningVersion));
                    if (StartupReplyOffersUpdate(reply_) && offer) offer(reply_);
                });
}

StartupUpdateCheck::~StartupUpdateCheck() {
    http_.Cancel();
}

}  // namespace zt
