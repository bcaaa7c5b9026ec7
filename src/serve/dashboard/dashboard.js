// The dashboard of a QIB-2 collection server. Every text from the server is set as text, never
// as markup; the page runs no script but this one and the chart library it was served with.
'use strict';

(function () {
  const token = new URLSearchParams(window.location.search).get('token');
  const marks = { 'yellow low': '↓', 'red low': '⇊', 'yellow high': '↑', 'red high': '⇈' };
  const state = { latest: null, range: null, history: [], chart: null, limits: {}, captions: {} };

  function api(path, params) {
    const query = new URLSearchParams(params || {});
    if (token) query.set('token', token);
    const text = query.toString();
    return text ? path + '?' + text : path;
  }

  async function getJson(path, params) {
    const reply = await fetch(api(path, params), { cache: 'no-store' });
    if (!reply.ok) throw new Error(path + ': ' + reply.status + ' ' + (await reply.text()).trim());
    return reply.json();
  }

  function element(name, text, className) {
    const made = document.createElement(name);
    if (text !== undefined && text !== null) made.textContent = String(text);
    if (className) made.className = className;
    return made;
  }

  function iso(seconds) {
    return new Date(seconds * 1000).toISOString().slice(0, 19) + 'Z';
  }

  function shownTime(isoText) {
    return isoText ? isoText.replace('T', ' ').replace(/\.\d+Z$|Z$/, '') : '–';
  }

  // The newest beacon, grouped as the window groups its channels.
  function showLatest(latest) {
    state.latest = latest;
    document.getElementById('fcpu-time').textContent = latest.fcpu_time ? shownTime(latest.fcpu_time) + ' UTC' : 'no beacon yet';
    const heard = document.getElementById('heard');
    heard.textContent = latest.heard.length === 0 ? '–' : latest.heard.map(function (h) {
      return (h.station || 'unnamed') + (h.received ? ' at ' + shownTime(h.received) : '');
    }).join(', ');
    const byChannel = {};
    latest.channels.forEach(function (c) {
      byChannel[c.channel] = c;
      state.captions[c.channel] = c.caption;
      if (c.limits) state.limits[c.channel] = c.limits;
    });
    const groups = document.getElementById('groups');
    const shown = document.createDocumentFragment();
    latest.groups.forEach(function (group, index) {
      const box = element('section', null, 'group');
      const id = 'group-' + index;
      box.setAttribute('aria-labelledby', id);
      const title = element('h3', group.title + (group.on_window ? '' : ' (tab)'));
      title.id = id;
      box.appendChild(title);
      const table = element('table');
      const body = element('tbody');
      group.channels.forEach(function (k) {
        const c = byChannel[k];
        if (!c) return;
        const row = element('tr');
        row.dataset.channel = String(k);
        const caption = element('th', c.caption);
        caption.scope = 'row';
        row.appendChild(caption);
        const out = c.state && c.state !== 'ok' && c.state !== 'none' && c.state !== 'no value';
        const value = element('td', c.text + (out ? ' ' + (marks[c.state] || '') : ''), 'value');
        value.dataset.channel = String(k);
        if (out) {
          value.classList.add(c.state.startsWith('red') ? 'red' : 'yellow');
          value.title = c.state + ': threshold ' + c.threshold;
          value.setAttribute('aria-label', c.text + ', ' + c.state + ', threshold ' + c.threshold);
        }
        row.appendChild(value);
        row.appendChild(element('td', c.unit, 'unit'));
        body.appendChild(row);
      });
      table.appendChild(body);
      box.appendChild(table);
      shown.appendChild(box);
    });
    groups.replaceChildren(shown);
    document.body.dataset.fcpu = latest.fcpu_time || '';
  }

  function fillChannelLists(latest) {
    const channel = document.getElementById('channel');
    const overlay = document.getElementById('overlay');
    if (channel.options.length > 0) return;
    latest.channels.forEach(function (c) {
      if (c.channel < 4) return;
      const label = c.channel + ' ' + c.caption + (c.unit ? ' (' + c.unit + ')' : '');
      channel.appendChild(new Option(label, String(c.channel)));
      overlay.appendChild(new Option(label, String(c.channel)));
    });
    channel.value = '114';
  }

  function columns() {
    return Math.max(100, Math.min(4000, Math.round(document.getElementById('chart').clientWidth || 800)));
  }

  // Both series on one time axis; a time only one of them has leaves the other's gap open.
  function merge(first, second) {
    const rows = new Map();
    first.points.forEach(function (p) { rows.set(p[0], [new Date(p[0] * 1000), p[1], null]); });
    if (second) {
      second.points.forEach(function (p) {
        const row = rows.get(p[0]) || [new Date(p[0] * 1000), null, null];
        row[2] = p[1];
        rows.set(p[0], row);
      });
    }
    const all = Array.from(rows.values()).sort(function (a, b) { return a[0] - b[0]; });
    return second ? all : all.map(function (r) { return [r[0], r[1]]; });
  }

  function limitLines(k) {
    const l = state.limits[k];
    if (!l) return [];
    return [['red_low', '#c53030'], ['yellow_low', '#b7791f'], ['yellow_high', '#b7791f'], ['red_high', '#c53030']]
      .filter(function (e) { return l[e[0]] !== null && l[e[0]] !== undefined; })
      .map(function (e) { return { value: l[e[0]], color: e[1] }; });
  }

  async function drawChart(range, remember) {
    const k = Number(document.getElementById('channel').value);
    const k2 = Number(document.getElementById('overlay').value || 0);
    const params = { channel: k, points: columns() };
    if (range && range.from !== undefined) params.from = range.from;
    if (range && range.to !== undefined) params.to = range.to;
    const note = document.getElementById('chart-note');
    try {
      const first = await getJson('/api/series', params);
      const second = k2 ? await getJson('/api/series', Object.assign({}, params, { channel: k2 })) : null;
      if (remember && state.range) state.history.push(state.range);
      state.range = range || {};
      document.getElementById('back').disabled = state.history.length === 0;
      document.getElementById('from').value = range && range.from !== undefined ? iso(range.from) : '';
      document.getElementById('to').value = range && range.to !== undefined ? iso(range.to) : '';
      const labels = ['FCPU time', first.caption + (first.unit ? ' (' + first.unit + ')' : '')];
      if (second) labels.push(second.caption + (second.unit ? ' (' + second.unit + ')' : ''));
      const data = merge(first, second);
      const lines = limitLines(k);
      const options = {
        labels: labels,
        labelsUTC: true,
        connectSeparatedPoints: true,
        legend: 'always',
        ylabel: labels[1],
        y2label: second ? labels[2] : undefined,
        series: second ? { [labels[2]]: { axis: 'y2' } } : undefined,
        axes: second ? { y2: { independentTicks: true } } : undefined,
        colors: second ? ['#1d4f91', '#2f855a'] : ['#1d4f91'],
        zoomCallback: function (minX, maxX, yRanges) {
          void yRanges;
          const zoomed = { from: Math.floor(minX / 1000), to: Math.ceil(maxX / 1000) };
          // Dygraph calls back on a double click too: that is the way back to every beacon.
          const whole = state.chart && state.chart.isZoomed && !state.chart.isZoomed('x');
          drawChart(whole ? {} : zoomed, !whole);
        },
        underlayCallback: function (canvas, area, g) {
          lines.forEach(function (line) {
            const y = g.toDomYCoord(line.value);
            if (y < area.y || y > area.y + area.h) return;
            canvas.save();
            canvas.strokeStyle = line.color;
            canvas.setLineDash([6, 4]);
            canvas.beginPath();
            canvas.moveTo(area.x, y);
            canvas.lineTo(area.x + area.w, y);
            canvas.stroke();
            canvas.restore();
          });
        },
      };
      const chartBox = document.getElementById('chart');
      chartBox.setAttribute('aria-label', 'Chart of ' + labels.slice(1).join(' and ') + ', ' + first.from + ' to ' + first.to +
        ', ' + first.values + ' values');
      if (data.length === 0) {
        if (state.chart) { state.chart.destroy(); state.chart = null; }
        chartBox.replaceChildren(element('p', 'No values in this range.', 'note'));
      } else if (state.chart && state.chart.numColumns() === labels.length) {
        state.chart.updateOptions(Object.assign({ file: data }, options));
      } else {
        if (state.chart) state.chart.destroy();
        chartBox.replaceChildren();
        state.chart = new Dygraph(chartBox, data, options);
      }
      chartBox.dataset.points = String(data.length);
      note.textContent = first.values + ' values from ' + shownTime(first.from) + ' to ' + shownTime(first.to) + ' UTC, ' +
        first.points.length + ' points drawn';
    } catch (error) {
      note.textContent = 'The chart could not be drawn: ' + error.message;
    }
  }

  function typedRange() {
    const range = {};
    const from = document.getElementById('from').value.trim();
    const to = document.getElementById('to').value.trim();
    if (from) range.from = Math.floor(Date.parse(from.endsWith('Z') ? from : from + 'Z') / 1000);
    if (to) range.to = Math.floor(Date.parse(to.endsWith('Z') ? to : to + 'Z') / 1000);
    if (Number.isNaN(range.from) || Number.isNaN(range.to)) return null;
    return range;
  }

  function download(url, name) {
    const link = element('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
  }

  function downloadPng() {
    if (!state.chart) return;
    const box = document.getElementById('chart');
    const picture = document.createElement('canvas');
    picture.width = box.clientWidth;
    picture.height = box.clientHeight + 24;
    const context = picture.getContext('2d');
    context.fillStyle = '#fff';
    context.fillRect(0, 0, picture.width, picture.height);
    context.fillStyle = '#000';
    context.font = '13px sans-serif';
    context.fillText(document.getElementById('chart-note').textContent, 4, 16);
    box.querySelectorAll('canvas').forEach(function (canvas) {
      context.drawImage(canvas, 0, 24, canvas.clientWidth || canvas.width, canvas.clientHeight || canvas.height);
    });
    picture.toBlob(function (blob) {
      const url = URL.createObjectURL(blob);
      download(url, 'qib2-chart-' + document.getElementById('channel').value + '.png');
      setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
    }, 'image/png');
  }

  async function showStations() {
    const reply = await getJson('/api/stations');
    const body = document.querySelector('#stations tbody');
    const rows = document.createDocumentFragment();
    reply.stations.forEach(function (s) {
      const row = element('tr');
      row.appendChild(element('td', s.callsign));
      row.appendChild(element('td', s.latitude !== undefined ? s.latitude.toFixed(3) + ', ' + s.longitude.toFixed(3) : '–'));
      row.appendChild(element('td', shownTime(s.last_heard)));
      row.appendChild(element('td', s.today, 'number'));
      row.appendChild(element('td', s.beacons, 'number'));
      rows.appendChild(row);
    });
    body.replaceChildren(rows);
  }

  function later(work, wait) {
    let timer = null;
    return function () {
      if (timer !== null) return;
      timer = setTimeout(function () { timer = null; work(); }, wait);
    };
  }

  const refreshLatest = later(function () { getJson('/api/latest').then(showLatest).catch(report); }, 100);
  const refreshStations = later(function () { showStations().catch(report); }, 1000);
  const refreshChart = later(function () {
    // A chart open toward the newest beacon follows it; a chart of a past range stays.
    if (state.range && state.range.to === undefined) drawChart(state.range, false);
  }, 1000);

  function report(error) {
    const live = document.getElementById('live');
    live.textContent = error.message;
  }

  function listen() {
    const live = document.getElementById('live');
    const events = new EventSource(api('/api/events'));
    events.addEventListener('open', function () { live.textContent = 'Live'; live.classList.remove('off'); });
    events.addEventListener('error', function () { live.textContent = 'Reconnecting…'; live.classList.add('off'); });
    events.addEventListener('beacon', function (event) {
      const beacon = JSON.parse(event.data);
      live.textContent = 'Live: beacon of ' + shownTime(beacon.fcpu_time) + ' UTC stored';
      refreshLatest();
      refreshStations();
      refreshChart();
    });
  }

  function wire() {
    document.getElementById('chart-form').addEventListener('submit', function (event) {
      event.preventDefault();
      const range = typedRange();
      if (range === null) {
        document.getElementById('chart-note').textContent = 'From and To take a UTC date-time such as 2013-03-10T14:22:05.';
        return;
      }
      drawChart(range, true);
    });
    document.getElementById('channel').addEventListener('change', function () { drawChart(state.range, false); });
    document.getElementById('overlay').addEventListener('change', function () { drawChart(state.range, false); });
    document.getElementById('back').addEventListener('click', function () {
      const previous = state.history.pop();
      drawChart(previous || {}, false);
    });
    document.getElementById('all').addEventListener('click', function () { drawChart({}, true); });
    document.getElementById('csv').addEventListener('click', function () {
      const params = {};
      if (state.range && state.range.from !== undefined) params.from = state.range.from;
      if (state.range && state.range.to !== undefined) params.to = state.range.to;
      download(api('/api/beacons.csv', params), 'qib2-beacons.csv');
    });
    document.getElementById('png').addEventListener('click', downloadPng);
  }

  async function start() {
    wire();
    listen();
    try {
      const latest = await getJson('/api/latest');
      showLatest(latest);
      fillChannelLists(latest);
      document.body.dataset.ready = 'true';
      await Promise.all([drawChart({}, false), showStations()]);
      document.body.dataset.charted = 'true';
    } catch (error) {
      report(error);
    }
  }

  if (typeof Dygraph === 'undefined') {
    window.Dygraph = function () { throw new Error('the chart library is not installed on the server'); };
  }
  start();
})();
