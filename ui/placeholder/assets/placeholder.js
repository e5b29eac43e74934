// Stand-in interface until the real one is built: names the product, and shows
// the tray placeholder for the "#tray" page.
const root = document.getElementById('root');
const tray = window.location.hash === '#tray';
document.body.dataset.view = tray ? 'tray' : 'main';

const title = document.createElement('h1');
title.textContent = 'Corvane';
root.append(title);

const line = document.createElement('p');
line.textContent = tray ? 'Tray mirror' : 'Local-first portfolio research';
root.append(line);

const logo = document.createElement('img');
logo.src = '/logo.png';
logo.alt = '';
logo.width = 64;
logo.height = 64;
root.prepend(logo);
