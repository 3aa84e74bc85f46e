// The JavaScript half of the browser backend's display: the canvas the
// program's pictures are put into, and full screen. Linked into kalmir.js
// with --js-library.

mergeInto(LibraryManager.library, {
  $KalmirDisplay: {
    canvas: null,
    context2d: null,
    image: null,   // the program's picture as ImageData, a view of its memory
    imageAt: 0,
  },

  kalmir_web_canvas_size__deps: ['$KalmirDisplay'],
  kalmir_web_canvas_size: function(width, height) {
    var c = KalmirDisplay.canvas;
    if (!c) {
      c = KalmirDisplay.canvas = document.getElementById('screen');
      KalmirDisplay.context2d = c.getContext('2d', {alpha: false});
    }
    if (c.width === width && c.height === height) return 0;
    c.width = width;
    c.height = height;
    if (window.kalmirPage) window.kalmirPage.layout();
    return 1;
  },

  kalmir_web_paint__deps: ['$KalmirDisplay', '$KalmirWeb'],
  kalmir_web_paint: function(rgba, width, height, x, y, w, h) {
    // A view of the program's memory, kept while it stays where it is: a
    // grown memory leaves older views empty, and the picture's pixels may
    // move.
    var image = KalmirDisplay.image;
    if (!image || KalmirDisplay.imageAt !== rgba || image.width !== width ||
        image.height !== height || image.data.buffer !== HEAPU8.buffer) {
      image = KalmirDisplay.image =
          new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height);
      KalmirDisplay.imageAt = rgba;
    }
    KalmirDisplay.context2d.putImageData(image, 0, 0, x, y, w, h);
    var stats = KalmirWeb.stats;
    stats.paints++;
    // From the start of the page's loading: the first page's time.
    stats.last_paint_ms = performance.now();
    if (!stats.first_paint_ms) stats.first_paint_ms = stats.last_paint_ms;
    stats.painted_pixels += w * h;
  },

  // At an animation frame, `applied` pictures of the timeline were due: the
  // last reaches the screen, the others lasted less than a refresh.
  kalmir_web_frame_pictures__deps: ['$KalmirWeb', '$KalmirSound'],
  kalmir_web_frame_pictures: function(applied) {
    KalmirSound.afterPicture();
    var stats = KalmirWeb.stats;
    stats.frames_painted++;
    stats.pictures_shown++;
    stats.pictures_passed_over += applied - 1;
  },

  kalmir_web_toggle_full_screen: function() {
    if (window.kalmirPage) window.kalmirPage.toggleFullScreen();
  },
});
