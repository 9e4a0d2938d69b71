#pragma once
// The configured directory a contained path lies in.
enum Oxel_PathType : int {
  OXEL_PATH_DATA = 0,
  OXEL_PATH_SCRIPT = 1,
  OXEL_PATH_TEMP = 2,  // the data directory when no temporary directory is configured
};
