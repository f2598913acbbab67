// The main panel's own editor windows: the car picture and the equaliser.

#include "car_channel.h"
#include "dsp_setting.h"
#include "eq_settings.h"

namespace t5::panels {

void DSPSetting::AttachCarAndEqualiser() {
  if (!hwnd || dynamic_cast<CarChannel*>(car()) || dynamic_cast<EqSettings*>(eq())) return;
  auto* car = ui::make<CarChannel>(hwnd, 0, 22);
  auto* eq = ui::make<EqSettings>(hwnd, 251, 379);
  const auto dismiss = [this] { owner_.DismissHelpTip(); };
  if (car) car->SetPointerHook(dismiss);
  if (eq) eq->SetPointerHook(dismiss);
  AttachEditors(car, nullptr, eq);
}

}  // namespace t5::panels
