#pragma once

// Everything the product asks about single files and drives.
#include "platform/diskspace.h"
#include "platform/fileattributes.h"
#include "platform/filelocks.h"
#include "platform/filetimes.h"
