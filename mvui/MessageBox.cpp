#include "mvui/MessageBox.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "mvlib/Text.h"

namespace MvUi {

namespace {
std::mutex s_mutex;
MessagePresenter& presenter() {
    static MessagePresenter p;
    return p;
}
}  // namespace

MessageAnswer messageBox(const MessageRequest& request) {
    MessagePresenter p;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        p = presenter();
    }
    if (p) return p(request);
    std::fprintf(stderr, "%s: %s\n", MvLib::toUtf8(request.title).c_str(),
                 MvLib::toUtf8(request.text).c_str());
    return request.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

bool hasMessagePresenter() {
    std::lock_guard<std::mutex> lock(s_mutex);
    return bool(presenter());
}

MessagePresenter setMessagePresenter(MessagePresenter p) {
    std::lock_guard<std::mutex> lock(s_mutex);
    return std::exchange(presenter(), std::move(p));
}

}  // namespace MvUi
