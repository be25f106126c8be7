import { createRoot } from 'react-dom/client';
import { installBridge } from './bridge/bridge';
import { App } from './root/App';
import './root/app.css';
import './terminal/scrollbars.css';
import { keepFramesComing } from './terminal/frames';

keepFramesComing(window);
installBridge();
createRoot(document.getElementById('root')!).render(<App />);
