#include "playback/ShowPlayer.h"
