#pragma once
// The organisation's name that every report's page header prints: the
// shared preference "Organization". Without one the name stays as it was.
namespace holvane {

void LoadOwnerInfo();

}  // namespace holvane
