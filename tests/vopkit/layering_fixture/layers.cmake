# Two layers whose lower one includes the upper one: the layer check must refuse it.
set(FIXTURE_LAYERS low high)
set(FIXTURE_LAYER_low low/a.h)
set(FIXTURE_LAYER_high high/b.h)
