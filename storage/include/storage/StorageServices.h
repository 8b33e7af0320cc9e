// Storage's side of the seams that lower folders declare: where DeviceHelper keeps the
// device id (core) and where the API client reads the ad user group (network), both the
// common save record. Main thread.
#pragma once

namespace BrindleCore::Storage {

// Registers the storage's device id store and user group source. The app calls it once at
// start-up, before the first frame; both read StorageManager's registered StorageCommon
// (and answer "no record" until one is registered).
void InstallStorageServices();

// Removes them again (tests, shut-down).
void UninstallStorageServices();

}  // namespace BrindleCore::Storage
