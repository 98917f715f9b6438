#pragma once
// The posted form of WM_USB_NOTIFY and WM_TRIG_NOTIFY: the callback's device
// index (zero-extended) and its 32-bit event, unchanged.

#include <QEvent>
#include <cstdint>

class NotifyEvent final : public QEvent {
 public:
  NotifyEvent(int message, std::uint32_t deviceIndex, std::uint32_t event)
      : QEvent(QEvent::Type(message)), deviceIndex(deviceIndex), notice(event) {}
  const std::uint32_t deviceIndex;
  const std::uint32_t notice;
};

class TMainForm;

// Makes `form` the window that the library callbacks post to, or, with
// null, stops posting; a posting callback never sees a window being destroyed.
void SetNoticeTarget(TMainForm* form);
