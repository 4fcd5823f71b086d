// Nimbrel's random settings (the Dice command).
#include "host/hooks.h"
#include "host/hostrecord.h"
#include "imaging/random.h"
#include "parameters.h"

void randomizeParameters(PluginData*) {
  PluginParameters* p = gModule.parameters;
  NimbrelParameters& n = nimbrelParameters(p);
  // The early colourise draws are overwritten below; they stay so that the sequence of
  // draws, and with it every later value, is the same as ever.
  n.colorize = randomInRange(0, 100);
  if (randomInRange(0, 100) > 50) n.colorize = randomInRange(0, 40);
  if (randomInRange(0, 100) > 90) n.colorize = 20;
  p->glueMode = 1;
  if (randomInRange(0, 100) > 90) p->glueMode = randomInRange(1, 69);
  n.colorize = randomInRange(0, 200);
  n.hues = randomInRange(20, 100);
  n.blur = randomInRange(10, 160);
  n.haze = randomInRange(0, 75);
  if (randomInRange(0, 100) > 40) n.haze = 0;
  n.dreaminess = randomInRange(0, 100);
}
